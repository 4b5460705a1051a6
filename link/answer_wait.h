#pragma once
// The one rule every transfer follows when it asks the board for something
// (a configuration block, a flash block, a mission line): send, take only the
// answer that matches what was asked, ask again after a second without one,
// and give up after the third try, naming what was lost. A transfer keeps one
// AnswerWait for all the requests it has out at a time, keyed by what it
// asked for (a block id, a block number, a line). Time is passed in, in
// milliseconds that never go back, so tests step it by hand.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sky {

struct RetryRules {
    uint64_t wait_ms = 1000;  // without a matching answer for this long, ask again
    int tries = 3;            // asks of one request before it counts as lost
};

class AnswerWait {
public:
    explicit AnswerWait(RetryRules rules = {}) : rules_(rules) {}

    const RetryRules& rules() const { return rules_; }

    // A first ask of `key` at `now` (a key already waiting starts over).
    void Asked(uint32_t key, uint64_t now);
    // An answer for `key`: true when it was waited for (and no longer is);
    // false for an answer nobody asked for, which the transfer must ignore.
    bool Answered(uint32_t key);
    bool Waiting(uint32_t key) const;

    // The keys whose wait ran out at `now`: those with tries left are handed
    // to `ask_again` (after which they wait anew), the others are moved to
    // lost(). Returns true when something was lost by this call.
    template <typename AskAgain>
    bool Poll(uint64_t now, AskAgain&& ask_again) {
        bool lost_now = false;
        for (size_t i = 0; i < waiting_.size();) {
            Request& r = waiting_[i];
            if (now - r.asked_at < rules_.wait_ms) {
                ++i;
            } else if (r.tries < rules_.tries) {
                ++r.tries;
                r.asked_at = now;
                ask_again(r.key);
                ++i;
            } else {
                lost_.push_back(r.key);
                waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
                lost_now = true;
            }
        }
        return lost_now;
    }

    bool idle() const { return waiting_.empty(); }
    // Requests asked the last time and never answered, in the order lost.
    const std::vector<uint32_t>& lost() const { return lost_; }
    // How often `key` was asked so far (0 when it is not waiting).
    int Tries(uint32_t key) const;
    // Forgets every request and every loss.
    void Clear();

private:
    struct Request {
        uint32_t key;
        uint64_t asked_at;
        int tries;
    };

    // The position of `key` among the waiting requests (their count when absent).
    size_t IndexOf(uint32_t key) const;

    RetryRules rules_;
    std::vector<Request> waiting_;
    std::vector<uint32_t> lost_;
};

}  // namespace sky
