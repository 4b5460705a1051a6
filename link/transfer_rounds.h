#pragma once
// Rounds of a transfer over a lossy link. What one round left undone (lines
// that still differ, blocks the board did not report after every try) is
// tried again in another round, but only while each round leaves less undone
// than the one before, and for at most ten rounds: a board that stopped
// answering ends the transfer after one round without progress.

#include <cstddef>

namespace sky {

class TransferRounds {
public:
    static constexpr int kMaxRounds = 10;

    // Round 1 begins with `left` to do.
    void Start(size_t left) {
        round_ = 1;
        left_ = left;
    }
    // The round ended with `left` undone: true, and the next round begins,
    // when something is left, this round lowered it and rounds remain.
    bool Another(size_t left) {
        const bool again = left > 0 && left < left_ && round_ < kMaxRounds;
        left_ = left;
        if (again) ++round_;
        return again;
    }
    int round() const { return round_; }

private:
    int round_ = 0;
    size_t left_ = 0;
};

}  // namespace sky
