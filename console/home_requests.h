#pragma once
// When the station asks the board for its home block: once the board has
// identified itself, each time it arms (it may take its home there), and
// when the mission window opens. A request the board leaves unanswered is
// sent again after a second, three sends in all; the next occasion asks
// afresh.

#include <cstdint>

#include "link/answer_wait.h"
#include "link/telemetry.h"  // TLinkFlags

namespace sky::console {

class HomeRequests {
public:
    static constexpr int kSends = 3;  // sends of one request in all (the link's answer rule)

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
    void Arrived() { wait_.Clear(); }

    bool waiting() const { return !wait_.idle(); }

private:
    bool identified_ = false;
    bool armed_ = false;
    AnswerWait wait_{RetryRules{1000, kSends}};  // the home block, while unanswered
    uint64_t now_ms_ = 0;                        // 100 ms a tick
};

}  // namespace sky::console
