/*
 * Converts the tracker block between its eleven bytes and a struct, edits it, wraps it in packets
 * and lists it as text fields. Decode and Encode mirror each other, so eleven bytes decoded and
 * encoded again come back unchanged. The reference number is the shared index of the name list,
 * the reference array and the position bytes.
 */
#include "config/tracker_config.h"

#include <algorithm>
#include <cctype>

#include "config/general_config.h"
#include "link/message_types.h"

namespace sky::console {

// The block fixes this order: entry i names reference[i], which travels in byte i + 1. The texts
// also become field names in DescribeTrackerConfig, so rewording one renames its field.
const std::vector<std::string> kTrackerReferences = {"PAN 0",  "PAN MIN",  "PAN MAX",  "PAN 90CW",
                                                     "TILT 0", "TILT MIN", "TILT MAX", "TILT 90UP"};
const std::vector<std::string> kTrackerSpeeds = {"5",  "10", "15", "20", "30",
                                                 "40", "60", "80", "100"};

std::array<uint8_t, TTrackerConfig::kSize> TTrackerConfig::Encode() const {
    std::array<uint8_t, kSize> b{};
    b[0] = flags;
    // Signed positions travel as two's complement: -50 is sent as 206, and the cast in Decode
    // turns 206 back into -50.
    std::transform(reference.begin(), reference.end(), b.begin() + 1,
                   [](int8_t v) { return static_cast<uint8_t>(v); });
    b[9] = speed;
    b[10] = last;
    return b;
}

std::optional<TTrackerConfig> TTrackerConfig::Decode(std::span<const uint8_t> q) {
    if (q.size() < kSize) return std::nullopt;
    TTrackerConfig c;
    c.flags = q[0];
    std::transform(q.begin() + 1, q.begin() + 9, c.reference.begin(),
                   [](uint8_t v) { return static_cast<int8_t>(v); });
    c.speed = q[9];
    c.last = q[10];
    return c;
}

void TTrackerConfig::SetFlags(bool pan, bool tilt, bool tracking) {
    flags = static_cast<uint8_t>((pan ? kPanReversed : 0) | (tilt ? kTiltReversed : 0) |
                                 (tracking ? kTrackingEnabled : 0));
}

TTrackerConfig TTrackerConfig::AatReset() {
    TTrackerConfig c;
    c.flags = kTrackingEnabled;
    c.reference = {0, -50, 50, 25, 0, -50, 50, 25};
    return c;
}

void StoreTrackerReference(TTrackerConfig& config, int ref, int pan_position, int tilt_position) {
    if (IsReference(ref)) {
        const int position = IsPanReference(ref) ? pan_position : tilt_position;
        // The position has to fit -128..127 to survive the narrowing; the tab's sliders stop at
        // 110 either way.
        config.reference[static_cast<size_t>(ref)] = static_cast<int8_t>(position);
    }
    config.last = 0;
}

ConfigPacket TrackerBlockPacket(const TTrackerConfig& config) {
    return ConfigCommand(block::kTracker, config.Encode());
}

ConfigPacket TrackerPositionPacket(int pan, int tilt) {
    return ConfigCommand(block::kTrackerPositions,
                         {static_cast<uint8_t>(pan), static_cast<uint8_t>(tilt)});
}

std::vector<FieldText> DescribeTrackerConfig(std::span<const uint8_t> raw) {
    const std::optional<TTrackerConfig> c = TTrackerConfig::Decode(raw);
    if (!c) return {};
    std::vector<FieldText> fields = {{"pan_reversed", YesNoText(c->pan_reversed())},
                                     {"tilt_reversed", YesNoText(c->tilt_reversed())},
                                     {"tracking_enabled", YesNoText(c->tracking_enabled())}};
    for (size_t i = 0; i < c->reference.size(); ++i) {
        std::string name = kTrackerReferences[i];
        // "PAN 90CW" becomes pan_90cw.
        for (char& ch : name) ch = ch == ' ' ? '_' : static_cast<char>(std::tolower(ch));
        fields.push_back({name, std::to_string(c->reference[i])});
    }
    // The speed byte is an index, so 2 stands for "15".
    fields.push_back({"speed_dps", ItemText(kTrackerSpeeds, c->speed)});
    fields.push_back({"last_byte", std::to_string(c->last)});
    return fields;
}

}  // namespace sky::console
