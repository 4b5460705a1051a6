/*
 * Counts the ticks since the link's frame counter last moved; a changed counter, even one that
 * went back to a lower number, is taken as new data.
 */
#include "console/telemetry_age.h"

namespace sky::console {

void TelemetryAge::SecondTick(uint32_t good_frames) {
    if (good_frames != frames_) {
        frames_ = good_frames;
        heard_ = true;
        seconds_ = 0;
        return;
    }
    // Until a first frame is heard the count stays at 0.
    if (heard_) ++seconds_;
}

bool TelemetryAge::Stale(bool linked) const {
    if (!heard_) return false;
    return seconds_ >= (linked ? kStaleSeconds : 1);
}

std::string TelemetryAge::AgeText() const { return AgeText(seconds_); }

std::string TelemetryAge::AgeText(int seconds) {
    if (seconds < 120) return "no data " + std::to_string(seconds) + " s";
    if (seconds < 7200) return "no data " + std::to_string(seconds / 60) + " min";
    return "no data " + std::to_string(seconds / 3600) + " h";
}

}  // namespace sky::console
