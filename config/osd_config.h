#pragma once
// The board's on-screen display settings (block 70): which items it overlays,
// when the whole display is on, and three custom fields chosen from groups of
// derived values. Six bytes after the block id.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/config_registry.h"

namespace sky::console {

// One custom field: a group (0 "=off=", 1 "Climb", 2 "Flight", 3 "Sens",
// 4 "Nav") and an item of that group's list; -1 when nothing is selected.
struct TOsdCustomField {
    int group = -1;
    int item = -1;
    bool operator==(const TOsdCustomField&) const = default;
};

struct TOsdConfig {
    static constexpr size_t kSize = 6;

    // Display items A (bits 1..7; bit 0 is always 0).
    bool ahi = false;
    bool speed = false;
    bool altitude = false;
    bool targets = false;
    bool home_arrow = false;
    bool coordinates = false;
    bool timer = false;
    // Display items B. The sync input bit travels inverted.
    bool rssi = false;
    bool variometer = false;
    bool vector = false;
    bool shadow = false;
    bool battery = false;
    bool invert_syn_in = false;
    bool ntsc = false;
    bool rpty = false;
    // Whole display: 0 "ON", 1 "swON", 2 "swOFF", 3 "OFF"; the switching
    // channel 0 "RC5" .. 13 "S18"; -1 when nothing is selected. The horizon
    // style bit also travels inverted.
    int osd_mode = -1;
    int switch_channel = -1;
    bool ahi_style_f16 = false;
    std::array<TOsdCustomField, 3> custom{};

    bool operator==(const TOsdConfig&) const = default;

    // A selector with no selection contributes -1 masked to its bit range.
    std::array<uint8_t, kSize> Encode() const;
    // nullopt when fewer than kSize bytes arrived.
    static std::optional<TOsdConfig> Decode(std::span<const uint8_t> q);
};

// Items of the whole-OSD selector (the switching channel uses the
// flight-mode channel list).
extern const std::vector<std::string> kOsdModes;
// The custom field groups and their item lists, as the selectors show them.
extern const std::vector<std::string> kOsdGroups;
// The items of group g (0..4); any other group gives the "=off=" list.
const std::vector<std::string>& OsdGroupItems(int group);

// The fields of block 70 for the configuration file.
std::vector<FieldText> DescribeOsdConfig(std::span<const uint8_t> raw);

// The item kept when a group selector changes: the remembered index when the
// new list has it, else the first item.
int KeptOsdItem(int remembered, size_t new_count);

}  // namespace sky::console
