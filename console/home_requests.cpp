/*
 * Decides on which event or 100 ms tick the home block request goes out, while sending nothing
 * itself: a true result tells the caller to send. Ask, ArmState and TenthTick share one wait_, so
 * a new request replaces the one still unanswered.
 */
#include "console/home_requests.h"

#include <utility>

namespace sky::console {
namespace {

constexpr uint32_t kHomeBlockKey = 51;  // the home block's id

}  // namespace

void HomeRequests::Connected() {
    identified_ = false;
    armed_ = false;
    wait_.Clear();
}

bool HomeRequests::Ask(const TLinkFlags& flags) {
    // A board being flashed answers nothing; the identification after the
    // update asks again.
    if (!flags.connected || flags.fw_busy) return false;
    wait_.Clear();
    wait_.Asked(kHomeBlockKey, now_ms_);
    return true;
}

bool HomeRequests::ArmState(const TLinkFlags& flags, bool armed) {
    // The exchange comes first so that armed_ follows each report, even one whose request Ask then
    // refuses.
    return !std::exchange(armed_, armed) && armed && Ask(flags);
}

bool HomeRequests::TenthTick(const TLinkFlags& flags) {
    now_ms_ += 100;
    const bool identified = flags.connected && flags.version_ok;
    const bool now_identified = !std::exchange(identified_, identified) && identified;
    if (!flags.connected) {
        wait_.Clear();
        return false;
    }
    if (now_identified) return Ask(flags);
    if (flags.fw_busy) return false;
    bool send = false;
    wait_.Poll(now_ms_, [&send](uint32_t) { send = true; });
    return send;
}

}  // namespace sky::console
