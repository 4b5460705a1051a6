#pragma once
// When the station asks the board for its home block: once the board has
// identified itself, each time it arms (it may take its home there), and
// when the mission window opens. A request the board leaves unanswered is
// sent again after a second, three sends in all; the next occasion asks
// afresh.

#include "link/telemetry.h"  // TLinkFlags

namespace sky::console {

class HomeRequests {
public:
    static constexpr int kSends = 3;          // sends of one request in all
    static constexpr int kRetryTenths = 10;   // 100 ms ticks before sending again

    // The port was opened or resumed: the board's identification asks again.
    void Connected();
    // Asked for now (the mission window opened): true when the request is to
    // be sent.
    bool Ask(const TLinkFlags& flags);
    // The board reported its arm state: true when the request is to be sent
    // because it has just armed. Taken from each report, not sampled on the
    // tick, so that a quick disarm and arm is not missed.
    bool ArmState(const TLinkFlags& flags, bool armed);
    // Every 100 ms: true when the request is to be sent, because the board
    // identified itself since the last tick, or the last request went
    // unanswered for a second.
    bool TenthTick(const TLinkFlags& flags);
    // The home block arrived: nothing is sent again.
    void Arrived() { sends_left_ = 0; }

    bool waiting() const { return sends_left_ > 0; }

private:
    bool identified_ = false;
    bool armed_ = false;
    int sends_left_ = 0;  // sends still to come while unanswered
    int tenths_ = 0;      // since the last send
};

}  // namespace sky::console
