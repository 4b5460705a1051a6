#include "console/home_requests.h"

#include <utility>

namespace sky::console {

void HomeRequests::Connected() {
    identified_ = false;
    armed_ = false;
    sends_left_ = 0;
}

bool HomeRequests::Ask(const TLinkFlags& flags) {
    // A board being flashed answers nothing; the identification after the
    // update asks again.
    if (!flags.connected || flags.fw_busy) return false;
    sends_left_ = kSends - 1;
    tenths_ = 0;
    return true;
}

bool HomeRequests::TenthTick(const TLinkFlags& flags, const TTelemetry& telemetry) {
    const bool identified = flags.connected && flags.version_ok;
    const bool armed = telemetry.armed != 0;
    const bool now_identified = !std::exchange(identified_, identified) && identified;
    const bool now_armed = !std::exchange(armed_, armed) && armed;
    if (!flags.connected) {
        sends_left_ = 0;
        return false;
    }
    if (now_identified || now_armed) return Ask(flags);
    if (sends_left_ == 0 || flags.fw_busy || ++tenths_ < kRetryTenths) return false;
    --sends_left_;
    tenths_ = 0;
    return true;
}

}  // namespace sky::console
