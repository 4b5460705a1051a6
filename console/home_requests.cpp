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

bool HomeRequests::ArmState(const TLinkFlags& flags, bool armed) {
    return !std::exchange(armed_, armed) && armed && Ask(flags);
}

bool HomeRequests::TenthTick(const TLinkFlags& flags) {
    const bool identified = flags.connected && flags.version_ok;
    const bool now_identified = !std::exchange(identified_, identified) && identified;
    if (!flags.connected) {
        sends_left_ = 0;
        return false;
    }
    if (now_identified) return Ask(flags);
    if (sends_left_ == 0 || flags.fw_busy || ++tenths_ < kRetryTenths) return false;
    --sends_left_;
    tenths_ = 0;
    return true;
}

}  // namespace sky::console
