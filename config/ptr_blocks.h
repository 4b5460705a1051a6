#pragma once
// The camera pan/tilt/roll mount (message type 28): the control block (which
// radio channels steer it, gains, inversion, default mode), one block per
// axis (end stops, neutral, gain and inversion, little-endian) and the
// mount's status report (five big-endian signed values).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/config_packets.h"
#include "config/config_registry.h"

namespace sky::console {

namespace ptr {
// Pieces the board reports.
constexpr uint8_t kControlPiece = 0;
constexpr uint8_t kFirstAxisPiece = 1;  // pan 1, tilt 2, roll 3
constexpr uint8_t kStatusPiece = 4;
// Pieces the station sends.
constexpr uint8_t kWriteControl = 10;
constexpr uint8_t kWriteFirstAxis = 11;  // pan 11, tilt 12, roll 13
constexpr uint8_t kLivePositions = 30;

constexpr int kAxes = 3;
constexpr uint16_t kInvertedBit = 0x8000;
constexpr uint16_t kGainMask = 0x7FFF;
}  // namespace ptr

extern const std::vector<std::string> kPtrChannels;
extern const std::vector<std::string> kPtrModes;
extern const std::vector<std::string> kPtrDiffSpeeds;

struct TPtrControl {
    static constexpr size_t kSize = 4;

    int pan_channel = 0;  // 0 "OFF" .. 7 "C12"
    int tilt_channel = 0;
    bool pan_inverted = false;
    bool tilt_inverted = false;
    uint8_t pan_gain = 0;  // percent
    uint8_t tilt_gain = 0;
    int mode = 0;        // 0 "PTR_OFF" .. 4 "PTR_DIFF"
    int diff_speed = 0;  // 0 "1/1" .. 3 "1/8"

    bool operator==(const TPtrControl&) const = default;

    // A selector with no selection contributes -1 masked to its bit range.
    std::array<uint8_t, kSize> Encode() const;
    static std::optional<TPtrControl> Decode(std::span<const uint8_t> bytes);
};

struct TPtrAxis {
    static constexpr size_t kSize = 8;

    int16_t lower = 0;  // slider positions
    int16_t upper = 0;
    int16_t neutral = 0;
    uint16_t gain_word = 0;  // bits 0-14 gain in thousandths, bit 15 axis inverted

    bool operator==(const TPtrAxis&) const = default;

    uint16_t gain() const { return gain_word & ptr::kGainMask; }
    bool inverted() const { return (gain_word & ptr::kInvertedBit) != 0; }
    void SetInverted(bool on);
    // Replaces bits 0-14; the inversion bit stays.
    void SetGain(uint16_t gain);

    std::array<uint8_t, kSize> Encode() const;  // little-endian
    static std::optional<TPtrAxis> Decode(std::span<const uint8_t> bytes);
};

struct TPtrStatus {
    static constexpr size_t kSize = 10;

    int16_t pan_angle = 0;  // tenths of a degree
    int16_t tilt_angle = 0;
    std::array<int16_t, 3> value{};  // pan, tilt, roll

    bool operator==(const TPtrStatus&) const = default;

    static std::optional<TPtrStatus> Decode(std::span<const uint8_t> bytes);  // big-endian
};

// The fields of pieces 0 and 1..3 for the configuration file.
std::vector<FieldText> DescribePtrControl(std::span<const uint8_t> raw);
std::vector<FieldText> DescribePtrAxis(std::span<const uint8_t> raw);

// The gain that makes the slider's present offset from neutral stand for
// `degrees` (45 or 90): |position - neutral| x 100 / degrees, in single
// precision, truncated, low 15 bits.
uint16_t GainForAngle(int position, int neutral, int degrees);

// The gain as its label shows it: 1000 gives "1", 1234 gives "1.234".
std::string GainText(uint16_t gain_word);
// A status angle in tenths as its label shows it: 125 gives "12.5", -30 "-3.0".
std::string AngleText(int16_t tenths);

// [28, 10, control block].
ConfigPacket PtrControlPacket(const TPtrControl& control);
// [28, 11 + axis, axis block] with axis 0 pan, 1 tilt, 2 roll.
ConfigPacket PtrAxisPacket(int axis, const TPtrAxis& block);
// [28, 15, 154]: the board's defaults for the whole mount.
ConfigPacket PtrResetAllPacket();
// [28, 30, pan, tilt, roll], each high byte first.
ConfigPacket PtrPositionsPacket(int pan, int tilt, int roll);

}  // namespace sky::console
