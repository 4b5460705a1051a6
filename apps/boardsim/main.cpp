// boardsim: serves a simulated autopilot board on a new pseudo-terminal (or a
// socket on 127.0.0.1) until SIGINT or SIGTERM. The first line on standard
// output names the terminal (or the port name a station opens).
#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/suite_version.h"
#include "boardsim/board_cli.h"
#include "boardsim/net_runner.h"
#include "boardsim/pty_runner.h"

namespace {

std::atomic<bool> stop_requested{false};

void RequestStop(int) { stop_requested = true; }

// Text asked for on the command line; a failed write (a full disk, a closed
// pipe) is an error, not a silent success.
int PrintRequested(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fputs("boardsim: cannot write to standard output\n", stderr);
        return 1;
    }
    return 0;
}

int Run(const std::vector<std::string>& args) {
    const sky::sim::BoardArguments parsed = sky::sim::ParseBoardArguments(args);
    if (!parsed.ok) {
        std::fprintf(stderr, "boardsim: %s\n\n%s", parsed.error.c_str(),
                     sky::sim::BoardUsage().c_str());
        return 2;
    }
    if (parsed.help) return PrintRequested(sky::sim::BoardUsage());
    if (parsed.version) return PrintRequested(std::string("boardsim ") + sky::kSuiteVersion + "\n");

    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sky::sim::SimulatedBoard board(parsed.options);
    const auto note = [](const std::string& text) {
        std::fprintf(stderr, "boardsim: %s\n", text.c_str());
    };
    if (parsed.tcp_port || parsed.udp_port) {
        using Kind = sky::sim::NetRunner::Kind;
        sky::sim::NetRunner runner(parsed.tcp_port ? Kind::tcp : Kind::udp,
                                   parsed.tcp_port ? *parsed.tcp_port : *parsed.udp_port);
        std::printf("boardsim: %s\n", runner.StationPortName().c_str());
        std::fflush(stdout);
        runner.Serve(board, stop_requested, note);
        return 0;
    }
    sky::sim::PtyRunner runner;
    std::printf("boardsim: %s\n", runner.path().c_str());
    std::fflush(stdout);
    runner.Serve(board, stop_requested, note);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever escapes (a board file that cannot be read, no pseudo-terminal,
    // no memory) ends the program with a message instead of an abort.
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "boardsim: %s\n", e.what());
    } catch (...) {
        std::fputs("boardsim: stopped by an unexpected error\n", stderr);
    }
    return 1;
}
