/*
 * Holds the 65 sound slot names and looks one up by its zero-based index. After f_000s and f_00s
 * come the numbers f_0 to f_20, so f_N sits at N + 2 and f_20 at 22. The tens follow from f_30 at
 * 23 to f_90 at 29. From f_altitude at 30 to f_waypoint at 63 the names are alphabetical, and
 * f_ground_control comes last at 64. The same index picks the grid row, the path in the list and
 * the entry in the pack's table, so moving a name relabels a slot without moving its recording.
 */
#include "voicebinder/voice_slots.h"

namespace sky::voice {

namespace {

// The board reads recording k behind entry k, so this order is fixed.
constexpr std::array<std::string_view, kVoiceSlotCount> kSlotNames = {"f_000s",
                                                                      "f_00s",
                                                                      "f_0",
                                                                      "f_1",
                                                                      "f_2",
                                                                      "f_3",
                                                                      "f_4",
                                                                      "f_5",
                                                                      "f_6",
                                                                      "f_7",
                                                                      "f_8",
                                                                      "f_9",
                                                                      "f_10",
                                                                      "f_11",
                                                                      "f_12",
                                                                      "f_13",
                                                                      "f_14",
                                                                      "f_15",
                                                                      "f_16",
                                                                      "f_17",
                                                                      "f_18",
                                                                      "f_19",
                                                                      "f_20",
                                                                      "f_30",
                                                                      "f_40",
                                                                      "f_50",
                                                                      "f_60",
                                                                      "f_70",
                                                                      "f_80",
                                                                      "f_90",
                                                                      "f_altitude",
                                                                      "f_autopilot",
                                                                      "f_awaiting_for_gps_lock",
                                                                      "f_bank_angle",
                                                                      "f_base_coords_saved",
                                                                      "f_battery",
                                                                      "f_buzzer",
                                                                      "f_control_is_lost",
                                                                      "f_control_restored",
                                                                      "f_critical",
                                                                      "f_degrees",
                                                                      "f_ding",
                                                                      "f_disengaged",
                                                                      "f_distance",
                                                                      "f_engaged",
                                                                      "f_engine_armed",
                                                                      "f_engine_disarmed",
                                                                      "f_gps_not_detected",
                                                                      "f_kilometers",
                                                                      "f_low",
                                                                      "f_meters",
                                                                      "f_pull_up",
                                                                      "f_reached",
                                                                      "f_ready_to_fly",
                                                                      "f_return_to_base",
                                                                      "f_sensors_failure",
                                                                      "f_sink_rate",
                                                                      "f_speed",
                                                                      "f_systems_online",
                                                                      "f_target",
                                                                      "f_temperature",
                                                                      "f_too_low_terrain",
                                                                      "f_warning",
                                                                      "f_waypoint",
                                                                      "f_ground_control"};

}  // namespace

// The argument counts from 0, while the editor and the problem texts show slots counted from 1.
// Index 35, for example, gives f_battery, which the user sees as slot 36, so a shown number must
// be reduced by one before it is passed here. The returned view points at a string literal, stays
// valid for the whole run of the program and needs no freeing.
std::string_view VoiceSlotName(int slot) {
    // An index outside the names gives an empty view instead of an error. That covers -1 as well
    // as 65, the index of the extra last entry in the pack's table, which has no name; the labels
    // in the pack's problem texts handle that entry separately. The test for negative values must
    // come before the cast below, which would turn -1 into a huge index.
    if (slot < 0 || slot >= kVoiceSlotCount) return {};
    // The array's operator[] need not check its index, so this line relies on the test above. If
    // kVoiceSlotCount grew without a new name, the array would still compile and the added slot
    // would get an empty name here; a name too many would not compile.
    return kSlotNames[static_cast<size_t>(slot)];
}

}  // namespace sky::voice
