/*
 * Packs the on-screen display settings into six bytes, unpacks them and lists them as text for the
 * configuration file. Encode and Decode mirror each other bit for bit, so a change to one needs
 * the same change in the other. Bytes 0 and 1 are flags, byte 2 holds the mode, switching channel
 * and horizon style, and bytes 3 to 5 hold one custom field each. The decoded numbers index the
 * text lists, which also fill the tab's selectors.
 */
#include "config/osd_config.h"

#include "config/general_config.h"

namespace sky::console {

const std::vector<std::string> kOsdModes = {"ON", "swON", "swOFF", "OFF"};
const std::vector<std::string> kOsdGroups = {"=off=", "Climb", "Flight", "Sens", "Nav"};

namespace {

constexpr uint8_t Bit(bool on, int bit) { return on ? static_cast<uint8_t>(1u << bit) : 0; }
constexpr bool Has(uint8_t b, int bit) { return ((b >> bit) & 1) != 0; }
// An index in a bit field; -1 (no selection) becomes all ones there.
constexpr uint8_t Field(int value, int bits, int shift) {
    // The mask comes before the shift, so an oversized value cannot spill into the neighbouring
    // bits: 17 in four bits becomes 1.
    return static_cast<uint8_t>((static_cast<unsigned>(value) & ((1u << bits) - 1)) << shift);
}

// An item's position in its list is the number that travels in the low five bits, so reordering a
// list changes what a received block means, and entries past index 31 could not be sent.
const std::vector<std::string> kOff = {"=off="};
const std::vector<std::string> kClimb = {"Cost: W/m/s",     "Cost: mAh/km",
                                         "Proj. height: m", "Glide ratio: m/m",
                                         "Glide length: m", "Glide time: h:m:s"};
const std::vector<std::string> kFlight = {"Cost: W/km/h", "Cost: mAh/km",    "Rem. length: km",
                                          "Odometer: km", "Rem time: h:m:s", "Power: W",
                                          "Odo.total: km"};
const std::vector<std::string> kSens = {"gx",      "gy",      "gz",      "ax",      "ay",
                                        "az",      "mx",      "my",      "mz",      "bias gx",
                                        "bias gy", "bias gz", "bias mx", "bias my", "bias mz"};
const std::vector<std::string> kNav = {"Roll: deg",           "Pitch: deg",    "Yaw: deg",
                                       "Hdg hold error: deg", "Path error: m", "Wind speed: m/s",
                                       "Wind hdg: deg"};

}  // namespace

std::array<uint8_t, TOsdConfig::kSize> TOsdConfig::Encode() const {
    std::array<uint8_t, kSize> b{};
    b[0] = Bit(ahi, 1) | Bit(speed, 2) | Bit(altitude, 3) | Bit(targets, 4) | Bit(home_arrow, 5) |
           Bit(coordinates, 6) | Bit(timer, 7);
    b[1] = Bit(rssi, 0) | Bit(variometer, 1) | Bit(vector, 2) | Bit(shadow, 3) | Bit(battery, 4) |
           Bit(!invert_syn_in, 5) | Bit(ntsc, 6) | Bit(rpty, 7);
    // The mode travels reversed: 1 "swON" goes out as 2 and comes back as 3 - 2 = 1. No selection
    // gives 3 + 1 = 4, which masks to 0 and so reads back as 3 "OFF". Bit 6 stays 0.
    b[2] = Field(3 - osd_mode, 2, 0) | Field(switch_channel, 4, 2) | Bit(!ahi_style_f16, 7);
    for (size_t i = 0; i < custom.size(); ++i) {
        // Group in the top three bits, item in the low five: group 2 with item 5 ("Power: W")
        // gives 64 + 5 = 69.
        b[3 + i] = Field(custom[i].group, 3, 5) | Field(custom[i].item, 5, 0);
    }
    return b;
}

std::optional<TOsdConfig> TOsdConfig::Decode(std::span<const uint8_t> q) {
    // The length is checked first because indexing a span does no bounds check; bytes after the
    // sixth are ignored.
    if (q.size() < kSize) return std::nullopt;
    TOsdConfig c;
    c.ahi = Has(q[0], 1);
    c.speed = Has(q[0], 2);
    c.altitude = Has(q[0], 3);
    c.targets = Has(q[0], 4);
    c.home_arrow = Has(q[0], 5);
    c.coordinates = Has(q[0], 6);
    c.timer = Has(q[0], 7);
    c.rssi = Has(q[1], 0);
    c.variometer = Has(q[1], 1);
    c.vector = Has(q[1], 2);
    c.shadow = Has(q[1], 3);
    c.battery = Has(q[1], 4);
    c.invert_syn_in = !Has(q[1], 5);
    c.ntsc = Has(q[1], 6);
    c.rpty = Has(q[1], 7);
    c.osd_mode = 3 - (q[2] & 3);
    c.switch_channel = (q[2] >> 2) & 15;
    c.ahi_style_f16 = !Has(q[2], 7);
    for (size_t i = 0; i < c.custom.size(); ++i) c.custom[i] = {q[3 + i] >> 5, q[3 + i] & 31};
    return c;
}

const std::vector<std::string>& OsdGroupItems(int group) {
    switch (group) {
        case 1:
            return kClimb;
        case 2:
            return kFlight;
        case 3:
            return kSens;
        case 4:
            return kNav;
        default:
            return kOff;
    }
}

int KeptOsdItem(int remembered, size_t new_count) {
    // Index 10 survives a change to the 15 "Sens" items but falls to 0 among the 6 "Climb" items,
    // as -1 does in any list.
    return remembered >= 0 && static_cast<size_t>(remembered) < new_count ? remembered : 0;
}

std::vector<FieldText> DescribeOsdConfig(std::span<const uint8_t> raw) {
    const std::optional<TOsdConfig> c = TOsdConfig::Decode(raw);
    if (!c) return {};
    std::vector<FieldText> fields = {
        {"ahi", YesNoText(c->ahi)},
        {"speed", YesNoText(c->speed)},
        {"altitude", YesNoText(c->altitude)},
        {"targets", YesNoText(c->targets)},
        {"home_arrow", YesNoText(c->home_arrow)},
        {"coordinates", YesNoText(c->coordinates)},
        {"timer", YesNoText(c->timer)},
        {"rssi", YesNoText(c->rssi)},
        {"variometer", YesNoText(c->variometer)},
        {"vector", YesNoText(c->vector)},
        {"shadow", YesNoText(c->shadow)},
        {"battery", YesNoText(c->battery)},
        {"invert_syn_in", YesNoText(c->invert_syn_in)},
        {"ntsc", YesNoText(c->ntsc)},
        {"rpty", YesNoText(c->rpty)},
        {"osd", ItemText(kOsdModes, c->osd_mode)},
        {"switch_channel", ItemText(kModeChannels, c->switch_channel)},
        {"ahi_style_f16_su25", YesNoText(c->ahi_style_f16)},
    };
    for (size_t i = 0; i < c->custom.size(); ++i) {
        const std::string field = "custom" + std::to_string(i + 1);
        const TOsdCustomField& f = c->custom[i];
        fields.push_back({field + "_group", ItemText(kOsdGroups, f.group)});
        // The group decides which list names the item; groups 5 to 7, which three bits can also
        // hold, use the "=off=" list.
        fields.push_back({field + "_item", ItemText(OsdGroupItems(f.group), f.item)});
    }
    return fields;
}

}  // namespace sky::console
