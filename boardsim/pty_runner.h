#pragma once
// Serves a simulated board on a pseudo-terminal: what a station writes to the
// terminal reaches the board, and the board's answers come back, with the
// board's clock following the real one.

#include <atomic>
#include <deque>
#include <functional>
#include <string>

#include "boardsim/simulated_board.h"

namespace sky::sim {

class PtyRunner {
public:
    // Opens the pair in raw mode; throws std::runtime_error on failure.
    PtyRunner();
    ~PtyRunner();
    PtyRunner(const PtyRunner&) = delete;
    PtyRunner& operator=(const PtyRunner&) = delete;

    // The terminal's path for the station to open.
    const std::string& path() const { return path_; }

    // Runs until stop is set; notes of the board go to note.
    void Serve(SimulatedBoard& board, const std::atomic<bool>& stop,
               const std::function<void(const std::string&)>& note);

private:
    void Flush();

    int master_ = -1;
    int slave_ = -1;  // kept open so the pair survives stations coming and going
    std::string path_;
    std::deque<uint8_t> pending_;
};

}  // namespace sky::sim
