#pragma once
// The runners' shared turn: the served board's clock follows the wall clock,
// and what the board sent joins the bytes waiting for the station.

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "boardsim/simulated_board.h"

namespace sky::sim {

class BoardClock {
public:
    void Turn(SimulatedBoard& board, std::deque<uint8_t>& pending) {
        const auto now = std::chrono::steady_clock::now();
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_);
        if (elapsed.count() > 0) {
            board.Advance(static_cast<uint32_t>(elapsed.count()));
            last_ += elapsed;
        }
        const std::vector<uint8_t> output = board.TakeOutput();
        pending.insert(pending.end(), output.begin(), output.end());
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace sky::sim
