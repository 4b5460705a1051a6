/*
 * Converts the general settings, mode channel and mode switch blocks between raw bytes, typed
 * values, command packets and named text fields. Encoding and decoding are not mirror images:
 * EncodeGeneral clamps and narrows what was typed, while DecodeGeneral accepts out-of-range
 * numbers as reported. Both go by byte position, so a change of layout has to be made in both. The
 * Describe functions turn a block into text and give an empty list when it is too short.
 */
#include "config/general_config.h"

#include "link/message_types.h"

namespace sky::console {

// An item's index is the value stored in the block, so reordering a list changes the meaning of
// saved configurations. Mode channels are also shifted by kModeChannelOffset.
const std::vector<std::string> kReceiverTypes = {"PWM", "PPM", "iPPM", "S.Bus"};
const std::vector<std::string> kImpactSensors = {"off", "3G", "5G", "8G"};
const std::vector<std::string> kVibrationLevels = {"Small", "Medium", "Hard", "Extreme"};
const std::vector<std::string> kAirspeedSensors = {"Disabled", "MPXV7002DP", "MPX5010"};
const std::vector<std::string> kModeChannels = {"RC5", "RC6", "RC7", "RC8", "C9",  "C10", "C11",
                                                "C12", "C13", "C14", "C15", "C16", "S17", "S18"};
const std::vector<std::string> kFlightModes = {"Manual", "Acro", "Stable", "A.Hold",  "P.Hold",
                                               "Return", "Auto", "-----",  "FailSafe"};

namespace {

constexpr uint8_t kModeChannelOffset = 4;

// Keeps the value modulo 256: 300 becomes 44 and -1 becomes 255.
uint8_t Low(int32_t v) { return static_cast<uint8_t>(v); }
uint16_t Word(int32_t v) { return static_cast<uint16_t>(v); }
bool Bit(uint8_t byte, int bit) { return (byte >> bit) & 1; }
std::string YesNo(bool v) { return v ? "yes" : "no"; }
std::string Number(int v) { return std::to_string(v); }

}  // namespace

// Both bounds fall back to 50, so 201 gives 50 and not 200. A typed -1 is 65535 as a word and
// gives 50 as well.
uint8_t SafeAltitudeByte(int32_t metres) {
    return (Word(metres) > 200 || Word(metres) < 50) ? 50 : Low(metres);
}

uint8_t MaxThrottleByte(int32_t percent) {
    // The upper test comes first and sees -1 as 65535, so a negative number ends at 100, while 30
    // ends at 50.
    if (Word(percent) > 100) percent = 100;
    if (Word(percent) < 50) percent = 50;
    return Low(percent);
}

uint8_t AngleLimitByte(int32_t degrees) {
    if (degrees < 5) return 5;
    if (degrees > 80) return 80;
    return Low(degrees);
}

uint8_t VibrationByte(int index, bool stop_mag_adjust) {
    // An index of -1 is 65535 as a word and gives level 1, "Medium". Index 2 with the flag set
    // gives 0x82.
    const uint8_t level = Word(index) > 4 ? 1 : Low(index);
    return static_cast<uint8_t>(level | (stop_mag_adjust ? 0x80 : 0));
}

uint8_t ReturnConditionsByte(const TReturnConditions& rtb) {
    return static_cast<uint8_t>((rtb.lost_control ? 0x01 : 0) | (rtb.jittery_rc ? 0x02 : 0) |
                                (rtb.battery_low ? 0x04 : 0) | (rtb.battery_critical ? 0x08 : 0) |
                                (rtb.interrupt_mission ? 0x10 : 0) | (rtb.auto_land ? 0x80 : 0));
}

std::array<uint8_t, TGeneralConfig::kSize> EncodeGeneral(const TGeneralConfig& g) {
    // The place in this list is the byte's offset in the block, so the order must match the q
    // indexes in DecodeGeneral. The battery capacity goes high byte first: 5000 is 0x1388 and is
    // sent as 0x13, 0x88.
    return {
        Low(g.target_speed),
        Low(g.circle_radius),
        0,
        0,  // reserved word
        ReturnConditionsByte(g.rtb),
        Low(g.receiver_type < 0 ? 0 : g.receiver_type),
        Low(g.impact_sensor < 0 ? 0 : g.impact_sensor),
        Low(g.pitch_adjust),
        Low(g.roll_adjust),
        Low(g.declination),
        SafeAltitudeByte(g.safe_altitude),
        VibrationByte(g.vibration, g.stop_mag_adjust),
        Low(g.airspeed_sensor),  // nothing selected sends 255
        MaxThrottleByte(g.max_throttle),
        Low(g.airspeed_min),
        Low(g.airspeed_max),
        static_cast<uint8_t>(Word(g.battery_capacity) >> 8),
        Low(g.battery_capacity),
        AngleLimitByte(g.roll_limit),
        AngleLimitByte(g.pitch_up_limit),
        AngleLimitByte(g.pitch_down_limit),
    };
}

std::optional<TGeneralConfig> DecodeGeneral(std::span<const uint8_t> q) {
    // A longer block is accepted and its extra bytes are ignored; the check covers every index
    // used below.
    if (q.size() < TGeneralConfig::kSize) return std::nullopt;
    TGeneralConfig g;
    g.target_speed = q[0];
    g.circle_radius = q[1];
    const uint8_t rtb = q[4];  // q[2], q[3] are reserved
    // Positional initializers follow the member order of TReturnConditions, which is why bit 7
    // comes sixth.
    g.rtb = {Bit(rtb, 0), Bit(rtb, 1), Bit(rtb, 2), Bit(rtb, 3), Bit(rtb, 4), Bit(rtb, 7)};
    g.receiver_type = q[5];
    g.impact_sensor = q[6];
    // The cast brings back the sign that Low dropped when writing: -12 is sent as 0xF4 and read
    // here as -12 again.
    g.pitch_adjust = static_cast<int8_t>(q[7]);
    g.roll_adjust = static_cast<int8_t>(q[8]);
    g.declination = static_cast<int8_t>(q[9]);
    g.safe_altitude = q[10];
    // The mask keeps the index within the four levels and removes the flag in bit 7, so 0x82 reads
    // as level 2 with the flag set.
    g.vibration = q[11] & 3;
    g.stop_mag_adjust = Bit(q[11], 7);
    g.airspeed_sensor = q[12];
    g.max_throttle = q[13];
    g.airspeed_min = q[14];
    g.airspeed_max = q[15];
    g.battery_capacity = (q[16] << 8) | q[17];
    g.roll_limit = q[18];
    g.pitch_up_limit = q[19];
    g.pitch_down_limit = q[20];
    return g;
}

uint8_t ModeChannelByte(int index) { return Low(index + kModeChannelOffset); }
// A channel below 4 gives a negative index, which ItemText prints as it is: channel 2 becomes
// "item -2".
int ModeChannelIndex(uint8_t channel) { return int{channel} - kModeChannelOffset; }

std::optional<TModeSwitch> DecodeModeSwitch(std::span<const uint8_t> q) {
    if (q.size() < TModeSwitch::kSize) return std::nullopt;
    return TModeSwitch{q[0], q[1]};
}

ConfigPacket GeneralBlockPacket(const TGeneralConfig& g) {
    return ConfigCommand(block::kGeneral, EncodeGeneral(g));
}

ConfigPacket ModeChannelPacket(int index) {
    return ConfigCommand(block::kModeChannel, {ModeChannelByte(index)});
}

ConfigPacket ModeAssignPacket(uint8_t position, int mode) {
    return ConfigCommand(block::kModeSwitch, {position, Low(mode)});
}

std::vector<FieldText> DescribeGeneral(std::span<const uint8_t> raw) {
    const std::optional<TGeneralConfig> decoded = DecodeGeneral(raw);
    if (!decoded) return {};
    const TGeneralConfig& g = *decoded;
    // Keep the order the same for every block, because CompareConfigs matches the two sides by
    // position. The reserved bytes have no entry here.
    return {
        {"target_speed_kmh", Number(g.target_speed)},
        {"circle_radius_m", Number(g.circle_radius)},
        {"rtb_lost_control", YesNo(g.rtb.lost_control)},
        {"rtb_jittery_rc", YesNo(g.rtb.jittery_rc)},
        {"rtb_battery_low", YesNo(g.rtb.battery_low)},
        {"rtb_battery_critical", YesNo(g.rtb.battery_critical)},
        {"rtb_interrupt_mission", YesNo(g.rtb.interrupt_mission)},
        {"rtb_auto_land", YesNo(g.rtb.auto_land)},
        {"receiver_type", ItemText(kReceiverTypes, g.receiver_type)},
        {"impact_sensor", ItemText(kImpactSensors, g.impact_sensor)},
        {"board_pitch_adjust_deg", TenthsText(g.pitch_adjust)},
        {"board_roll_adjust_deg", TenthsText(g.roll_adjust)},
        {"magnetic_declination_deg", Number(g.declination)},
        {"safe_altitude_m", Number(g.safe_altitude)},
        {"vibration_level", ItemText(kVibrationLevels, g.vibration)},
        {"stop_mag_auto_adjust", YesNo(g.stop_mag_adjust)},
        {"airspeed_sensor", ItemText(kAirspeedSensors, g.airspeed_sensor)},
        {"max_throttle_percent", Number(g.max_throttle)},
        {"airspeed_min_kmh", Number(g.airspeed_min)},
        {"airspeed_max_kmh", Number(g.airspeed_max)},
        {"battery_capacity_mah", Number(g.battery_capacity)},
        {"roll_limit", Number(g.roll_limit)},
        {"pitch_up_limit", Number(g.pitch_up_limit)},
        {"pitch_down_limit", Number(g.pitch_down_limit)},
    };
}

std::vector<FieldText> DescribeModeChannel(std::span<const uint8_t> raw) {
    if (raw.empty()) return {};
    return {{"channel", ItemText(kModeChannels, ModeChannelIndex(raw[0]))}};
}

std::vector<FieldText> DescribeModeSwitch(std::span<const uint8_t> raw) {
    const std::optional<TModeSwitch> s = DecodeModeSwitch(raw);
    if (!s) return {};
    return {{"active_position", Number(s->position)}, {"mode", ItemText(kFlightModes, s->mode)}};
}

std::string ItemText(const std::vector<std::string>& items, int index) {
    // The sign is tested before the cast to size_t. An airspeed sensor byte of 255, sent when
    // nothing is selected, prints as "item 255".
    if (index >= 0 && static_cast<size_t>(index) < items.size()) return items[index];
    return "item " + std::to_string(index);
}

std::string TenthsText(int tenths) {
    const int whole = tenths / 10, tenth = tenths % 10;
    // The sign comes from the whole value because -5 / 10 is 0 and would lose it: -5 gives "-0.5",
    // -12 gives "-1.2" and 30 gives "3".
    std::string text = (tenths < 0 ? "-" : "") + std::to_string(whole < 0 ? -whole : whole);
    if (tenth != 0) text += "." + std::to_string(tenth < 0 ? -tenth : tenth);
    return text;
}

}  // namespace sky::console
