#include "config/ptr_blocks.h"

#include <cstdlib>

#include "base/byte_io.h"
#include "base/number_format.h"
#include "link/message_types.h"

namespace sky::console {
namespace {

constexpr uint8_t Field(int value, int bits, int shift) {
    return static_cast<uint8_t>((static_cast<unsigned>(value) & ((1u << bits) - 1)) << shift);
}

template <size_t N>
std::array<uint8_t, 2 + N> Piece(uint8_t piece, const std::array<uint8_t, N>& body) {
    std::array<uint8_t, 2 + N> p{msg::kCameraWrite, piece};
    std::copy(body.begin(), body.end(), p.begin() + 2);
    return p;
}

}  // namespace

std::array<uint8_t, TPtrControl::kSize> TPtrControl::Encode() const {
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
    for (int16_t& v : s.value) v = r.S16BE();
    return s;
}

uint16_t GainForAngle(int position, int neutral, int degrees) {
    const int delta = std::abs(position - neutral);
    const float gain = static_cast<float>(delta * 100.0 / degrees);
    return static_cast<uint16_t>(static_cast<int32_t>(gain) & ptr::kGainMask);
}

std::string GainText(uint16_t gain_word) {
    return FormatGeneral((gain_word & ptr::kGainMask) * 0.001, 6);
}

std::string AngleText(int16_t tenths) { return FormatFixed(tenths * 0.1, 1); }

std::array<uint8_t, 2 + TPtrControl::kSize> PtrControlPacket(const TPtrControl& control) {
    return Piece(ptr::kWriteControl, control.Encode());
}

std::array<uint8_t, 2 + TPtrAxis::kSize> PtrAxisPacket(int axis, const TPtrAxis& block) {
    return Piece(static_cast<uint8_t>(ptr::kWriteFirstAxis + axis), block.Encode());
}

std::array<uint8_t, 3> PtrCommandPacket(uint8_t argument) {
    return {msg::kCameraWrite, ptr::kCommand, argument};
}

std::array<uint8_t, 8> PtrPositionsPacket(int pan, int tilt, int roll) {
    std::array<uint8_t, 8> p{msg::kCameraWrite, ptr::kLivePositions};
    ByteWriter w(std::span<uint8_t>(p).subspan(2));
    for (int v : {pan, tilt, roll}) w.U16BE(static_cast<uint16_t>(v));
    return p;
}

}  // namespace sky::console
