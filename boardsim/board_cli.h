#pragma once
// The command line of the boardsim program: options into BoardOptions.

#include <optional>
#include <span>
#include <string>

#include "boardsim/simulated_board.h"

namespace sky::sim {

struct BoardArguments {
    bool ok = true;
    bool help = false;
    bool version = false;
    std::string error;  // when not ok: what was wrong, for the user
    BoardOptions options;
    // Serve on a socket on 127.0.0.1 instead of a pseudo-terminal (0: any
    // free port, named on the first line).
    std::optional<uint16_t> tcp_port;
    std::optional<uint16_t> udp_port;
};

// args are the arguments after the program name.
BoardArguments ParseBoardArguments(std::span<const std::string> args);

std::string BoardUsage();

// Options written as on the command line, separated by blanks (the station's
// setting for its in-process board); --help and --version are refused.
BoardArguments ParseBoardOptionText(const std::string& text);

}  // namespace sky::sim
