#include "config/tracker_config.h"

#include <algorithm>

#include "link/message_types.h"

namespace sky::console {

std::array<uint8_t, TTrackerConfig::kSize> TTrackerConfig::Encode() const {
    std::array<uint8_t, kSize> b{};
    b[0] = flags;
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
        config.reference[static_cast<size_t>(ref)] = static_cast<int8_t>(position);
    }
    config.last = 0;
}

std::array<uint8_t, 2 + TTrackerConfig::kSize> TrackerBlockPacket(const TTrackerConfig& config) {
    std::array<uint8_t, 2 + TTrackerConfig::kSize> p{msg::kConfigWrite, block::kTracker};
    const auto body = config.Encode();
    std::copy(body.begin(), body.end(), p.begin() + 2);
    return p;
}

std::array<uint8_t, 4> TrackerPositionPacket(int pan, int tilt) {
    return {msg::kConfigWrite, block::kTrackerPositions, static_cast<uint8_t>(pan),
            static_cast<uint8_t>(tilt)};
}

}  // namespace sky::console
