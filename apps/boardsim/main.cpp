// boardsim: serves a simulated autopilot board on a new pseudo-terminal until
// SIGINT or SIGTERM. The first line on standard output names the terminal.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "boardsim/board_cli.h"
#include "boardsim/pty_runner.h"

namespace {

std::atomic<bool> stop_requested{false};

void RequestStop(int) { stop_requested = true; }

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const sky::sim::BoardArguments parsed = sky::sim::ParseBoardArguments(args);
    if (!parsed.ok) {
        std::fprintf(stderr, "boardsim: %s\n\n%s", parsed.error.c_str(),
                     sky::sim::BoardUsage().c_str());
        return 2;
    }
    if (parsed.help) {
        std::fputs(sky::sim::BoardUsage().c_str(), stdout);
        return 0;
    }
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    try {
        sky::sim::SimulatedBoard board(parsed.options);
        sky::sim::PtyRunner runner;
        std::printf("boardsim: %s\n", runner.path().c_str());
        std::fflush(stdout);
        runner.Serve(board, stop_requested, [](const std::string& note) {
            std::fprintf(stderr, "boardsim: %s\n", note.c_str());
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "boardsim: %s\n", e.what());
        return 1;
    }
    return 0;
}
