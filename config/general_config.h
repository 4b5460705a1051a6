#pragma once
// The general settings block (27/2), the flight-mode channel (27/3) and the
// flight-mode switch report (27/4), as the "General" tab shows and writes
// them. Encode applies the write rules of the tab (clamps, what an empty
// selection sends); Decode takes a reported block as the tab shows it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/config_registry.h"

namespace sky::console {

// The item lists of the tab's combo boxes, in item order.
extern const std::vector<std::string> kReceiverTypes;    // ComboBox1
extern const std::vector<std::string> kImpactSensors;    // ComboBox9
extern const std::vector<std::string> kVibrationLevels;  // ComboBox10
extern const std::vector<std::string> kAirspeedSensors;  // ComboBox11
extern const std::vector<std::string> kModeChannels;     // ComboBox3
extern const std::vector<std::string> kFlightModes;      // ComboBox2

// Return-to-base conditions, bits 0..4 and 7 of their byte.
struct TReturnConditions {
    bool lost_control = false;       // bit 0
    bool jittery_rc = false;         // bit 1
    bool battery_low = false;        // bit 2
    bool battery_critical = false;   // bit 3
    bool interrupt_mission = false;  // bit 4
    bool auto_land = false;          // bit 7
    bool operator==(const TReturnConditions&) const = default;
};

// Combo box indexes are -1 when nothing is selected. Numbers are as typed:
// only their low byte (two bytes for the battery) goes out, after the clamps.
struct TGeneralConfig {
    static constexpr size_t kSize = 21;  // block bytes after the id

    int32_t target_speed = 0;   // km/h
    int32_t circle_radius = 0;  // m
    TReturnConditions rtb;
    int receiver_type = -1;
    int impact_sensor = -1;
    int pitch_adjust = 0;       // 0.1 degree
    int roll_adjust = 0;        // 0.1 degree
    int declination = 0;        // degree
    int32_t safe_altitude = 0;  // m
    int vibration = -1;
    bool stop_mag_adjust = false;
    int airspeed_sensor = -1;
    int32_t max_throttle = 0;      // percent
    int32_t airspeed_min = 0;      // km/h
    int32_t airspeed_max = 0;      // km/h
    int32_t battery_capacity = 0;  // mAh
    int32_t roll_limit = 0;
    int32_t pitch_up_limit = 0;
    int32_t pitch_down_limit = 0;
    bool operator==(const TGeneralConfig&) const = default;
};

// The write rules, one per clamped field. The safe altitude and the throttle
// compare the number as a 16-bit unsigned value (so a negative one counts as
// large), the angle limits as a signed value.
uint8_t SafeAltitudeByte(int32_t metres);  // outside 50..200: 50
uint8_t MaxThrottleByte(int32_t percent);  // above 100: 100, then below 50: 50
uint8_t AngleLimitByte(int32_t degrees);   // below 5: 5, above 80: 80
// The vibration index, 1 when it is above 4 as a 16-bit unsigned value
// (nothing selected), with bit 7 for "Stop MAG auto-adjust".
uint8_t VibrationByte(int index, bool stop_mag_adjust);
uint8_t ReturnConditionsByte(const TReturnConditions& rtb);

std::array<uint8_t, TGeneralConfig::kSize> EncodeGeneral(const TGeneralConfig& g);
// nullopt when q is shorter than the block.
std::optional<TGeneralConfig> DecodeGeneral(std::span<const uint8_t> q);

// Block 3: the channel number is the ComboBox3 index + 4 (4 "RC5" .. 17 "S18").
uint8_t ModeChannelByte(int index);
int ModeChannelIndex(uint8_t channel);

// Block 4 as reported: the active switch position and the mode assigned to it.
struct TModeSwitch {
    static constexpr size_t kSize = 2;
    uint8_t position = 0;
    uint8_t mode = 0;  // ComboBox2 index
    bool operator==(const TModeSwitch&) const = default;
};
std::optional<TModeSwitch> DecodeModeSwitch(std::span<const uint8_t> q);

// The one-shot commands of the tab.
ConfigPacket GeneralBlockPacket(const TGeneralConfig& g);   // [27, 2, 21 bytes]
ConfigPacket ModeChannelPacket(int index);                  // [27, 3, index + 4]
ConfigPacket ModeAssignPacket(uint8_t position, int mode);  // [27, 4, position, mode]

// The fields of blocks 2, 3 and 4 for the configuration file.
std::vector<FieldText> DescribeGeneral(std::span<const uint8_t> raw);
std::vector<FieldText> DescribeModeChannel(std::span<const uint8_t> raw);
std::vector<FieldText> DescribeModeSwitch(std::span<const uint8_t> raw);

// An item's text, or "item N" for an index outside the list.
std::string ItemText(const std::vector<std::string>& items, int index);
// A position in tenths shown in general format with one decimal: -1.2, 0.5, 0.
std::string TenthsText(int tenths);

}  // namespace sky::console
