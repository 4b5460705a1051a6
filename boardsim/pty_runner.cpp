/*
 * Runs the board from a single loop on the master side of a pseudo-terminal. Each turn waits
 * briefly for input, hands it to the board, lets the clock move the board and fill pending_,
 * writes what the terminal accepts and passes on the board's notes.
 */
#include "boardsim/pty_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "boardsim/board_clock.h"

namespace sky::sim {
namespace {

constexpr int kPollMs = 10;
// Output nobody reads is dropped beyond this, as a serial line would lose it.
constexpr size_t kMaxPending = 64 * 1024;

}  // namespace

PtyRunner::PtyRunner() {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        throw std::runtime_error(std::string("cannot open a pseudo-terminal: ") +
                                 std::strerror(errno));
    }
    path_ = name;
    termios raw{};
    tcgetattr(slave_, &raw);
    // Without raw mode the terminal would echo bytes, translate line ends and act on control
    // characters, which would spoil binary frames.
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    // A full terminal must make write return at once, or Flush would stall the board's clock.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyRunner::~PtyRunner() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

void PtyRunner::Flush() {
    while (!pending_.empty()) {
        uint8_t chunk[4096];
        const size_t n = std::min(pending_.size(), sizeof chunk);
        std::copy_n(pending_.begin(), n, chunk);
        const ssize_t written = write(master_, chunk, n);
        if (written <= 0) break;  // the terminal is full; try again later
        // A short write removes only what was accepted; the rest keeps its order for the next
        // turn.
        pending_.erase(pending_.begin(), pending_.begin() + written);
    }
    // The oldest bytes go; the newest 64 KiB stay.
    if (pending_.size() > kMaxPending)
        pending_.erase(pending_.begin(), pending_.end() - kMaxPending);
}

void PtyRunner::Serve(SimulatedBoard& board, const std::atomic<bool>& stop,
                      const std::function<void(const std::string&)>& note) {
    BoardClock clock;
    std::vector<uint8_t> input(4096);
    while (!stop) {
        // Room for output is asked about only while bytes wait; otherwise poll would return at
        // once on nearly every turn and the loop would spin.
        pollfd fd{master_, static_cast<short>(POLLIN | (pending_.empty() ? 0 : POLLOUT)), 0};
        const int ready = poll(&fd, 1, kPollMs);
        if (ready > 0 && (fd.revents & POLLIN)) {
            const ssize_t n = read(master_, input.data(), input.size());
            if (n > 0)
                board.Receive(std::span<const uint8_t>(input.data(), static_cast<size_t>(n)));
        }
        clock.Turn(board, pending_);
        Flush();
        for (const std::string& text : board.TakeNotes()) note(text);
    }
}

}  // namespace sky::sim
