/*
 * Translates the mount's control, axis and status blocks between raw bytes and structs, and wraps
 * outgoing ones in camera-write packets. Every Decode refuses a span shorter than its block and
 * ignores surplus bytes; the Describe functions start from Decode, so a short block gives them an
 * empty list. Outgoing blocks pass through Encode and then Piece, which puts the message type and
 * piece number in front. Byte order differs by block: axis words go low byte first, status and
 * live positions high byte first.
 */
#include "config/ptr_blocks.h"

#include <algorithm>
#include <cstdlib>

#include "base/byte_io.h"
#include "base/number_format.h"
#include "config/general_config.h"
#include "link/message_types.h"

namespace sky::console {

const std::vector<std::string> kPtrChannels = {"OFF", "RC6", "RC7", "RC8",
                                               "C9",  "C10", "C11", "C12"};
const std::vector<std::string> kPtrModes = {"PTR_OFF", "PTR_HEAD", "PTR_FWD", "PTR_CTRL",
                                            "PTR_DIFF"};
const std::vector<std::string> kPtrDiffSpeeds = {"1/1", "1/2", "1/4", "1/8"};
namespace {

// Masks before shifting, so an oversized or negative value cannot spill into neighbouring fields:
// Field(-1, 3, 3) gives 7 << 3 = 0x38.
constexpr uint8_t Field(int value, int bits, int shift) {
    return static_cast<uint8_t>((static_cast<unsigned>(value) & ((1u << bits) - 1)) << shift);
}

ConfigPacket Piece(uint8_t piece, std::span<const uint8_t> body) {
    ConfigPacket p(2 + body.size());
    p[0] = msg::kCameraWrite;
    p[1] = piece;
    std::copy(body.begin(), body.end(), p.begin() + 2);
    return p;
}

}  // namespace

std::array<uint8_t, TPtrControl::kSize> TPtrControl::Encode() const {
    // Pan channel 2, tilt channel 3 and pan inverted give 0x02 | 0x18 | 0x40 = 0x5A in the first
    // byte. In the last byte bit 3 and bits 6-7 stay zero.
    return {static_cast<uint8_t>(Field(pan_channel, 3, 0) | Field(tilt_channel, 3, 3) |
                                 (pan_inverted ? 0x40 : 0) | (tilt_inverted ? 0x80 : 0)),
            pan_gain, tilt_gain, static_cast<uint8_t>(Field(mode, 3, 0) | Field(diff_speed, 2, 4))};
}

std::optional<TPtrControl> TPtrControl::Decode(std::span<const uint8_t> bytes) {
    if (bytes.size() < kSize) return std::nullopt;
    TPtrControl c;
    c.pan_channel = bytes[0] & 7;
    c.tilt_channel = (bytes[0] >> 3) & 7;
    c.pan_inverted = (bytes[0] & 0x40) != 0;
    c.tilt_inverted = (bytes[0] & 0x80) != 0;
    c.pan_gain = bytes[1];
    c.tilt_gain = bytes[2];
    c.mode = bytes[3] & 7;
    c.diff_speed = (bytes[3] >> 4) & 3;
    return c;
}

void TPtrAxis::SetInverted(bool on) {
    // Both branches leave the gain alone: 1000 (0x03E8) becomes 0x83E8 when inverted and 0x03E8
    // again when cleared.
    gain_word = on ? (gain_word | ptr::kInvertedBit) : (gain_word & ptr::kGainMask);
}

void TPtrAxis::SetGain(uint16_t gain) {
    gain_word = static_cast<uint16_t>((gain_word & ptr::kInvertedBit) | (gain & ptr::kGainMask));
}

std::array<uint8_t, TPtrAxis::kSize> TPtrAxis::Encode() const {
    std::array<uint8_t, kSize> b{};
    ByteWriter w(b);
    w.U16LE(static_cast<uint16_t>(lower));
    w.U16LE(static_cast<uint16_t>(upper));
    w.U16LE(static_cast<uint16_t>(neutral));
    w.U16LE(gain_word);
    return b;
}

std::optional<TPtrAxis> TPtrAxis::Decode(std::span<const uint8_t> bytes) {
    if (bytes.size() < kSize) return std::nullopt;
    ByteReader r(bytes);
    TPtrAxis a;
    a.lower = r.S16LE();
    a.upper = r.S16LE();
    a.neutral = r.S16LE();
    a.gain_word = r.U16LE();
    return a;
}

std::optional<TPtrStatus> TPtrStatus::Decode(std::span<const uint8_t> bytes) {
    if (bytes.size() < kSize) return std::nullopt;
    ByteReader r(bytes);
    TPtrStatus s;
    s.pan_angle = r.S16BE();
    s.tilt_angle = r.S16BE();
    // The reads advance one shared position, so they must stay in wire order, after the two
    // angles.
    for (int16_t& v : s.value) v = r.S16BE();
    return s;
}

uint16_t GainForAngle(int position, int neutral, int degrees) {
    // The sign of the offset is dropped, so equal distances on either side of neutral give the
    // same gain.
    const int delta = std::abs(position - neutral);
    // `degrees` must not be zero. An offset of 500 for 45 degrees gives 1111.11, kept as 1111; for
    // 90 degrees it gives 555.
    const float gain = static_cast<float>(delta * 100.0 / degrees);
    return static_cast<uint16_t>(static_cast<int32_t>(gain) & ptr::kGainMask);
}

std::string GainText(uint16_t gain_word) {
    // Without the mask an inverted axis with gain 1000 would read as 33.768 instead of 1.
    return FormatGeneral((gain_word & ptr::kGainMask) * 0.001, 6);
}

std::string AngleText(int16_t tenths) { return FormatFixed(tenths * 0.1, 1); }

ConfigPacket PtrControlPacket(const TPtrControl& control) {
    const auto body = control.Encode();
    return Piece(ptr::kWriteControl, body);
}

ConfigPacket PtrAxisPacket(int axis, const TPtrAxis& block) {
    const auto body = block.Encode();
    return Piece(static_cast<uint8_t>(ptr::kWriteFirstAxis + axis), body);
}

ConfigPacket PtrResetAllPacket() { return {msg::kCameraWrite, kCameraCommand, kCameraResetAll}; }

ConfigPacket PtrPositionsPacket(int pan, int tilt, int roll) {
    std::array<uint8_t, 6> words{};
    ByteWriter w(words);
    // Negative positions go out in two's complement: -1000 becomes 0xFC18, sent as FC then 18.
    for (int v : {pan, tilt, roll}) w.U16BE(static_cast<uint16_t>(v));
    return Piece(ptr::kLivePositions, words);
}

std::vector<FieldText> DescribePtrControl(std::span<const uint8_t> raw) {
    const std::optional<TPtrControl> c = TPtrControl::Decode(raw);
    if (!c) return {};
    return {{"pan_channel", ItemText(kPtrChannels, c->pan_channel)},
            {"tilt_channel", ItemText(kPtrChannels, c->tilt_channel)},
            {"pan_inverted", YesNoText(c->pan_inverted)},
            {"tilt_inverted", YesNoText(c->tilt_inverted)},
            {"pan_gain_percent", std::to_string(c->pan_gain)},
            {"tilt_gain_percent", std::to_string(c->tilt_gain)},
            {"default_mode", ItemText(kPtrModes, c->mode)},
            {"diff_speed", ItemText(kPtrDiffSpeeds, c->diff_speed)}};
}

// The gain word is listed as two entries: GainText drops bit 15 and inverted() reads it, so 0x83E8
// appears as gain 1 on an inverted axis.
std::vector<FieldText> DescribePtrAxis(std::span<const uint8_t> raw) {
    const std::optional<TPtrAxis> a = TPtrAxis::Decode(raw);
    if (!a) return {};
    return {{"lower_stop", std::to_string(a->lower)},
            {"upper_stop", std::to_string(a->upper)},
            {"neutral", std::to_string(a->neutral)},
            {"gain", GainText(a->gain_word)},
            {"inverted", YesNoText(a->inverted())}};
}

}  // namespace sky::console
