#pragma once
// The board's text command line (message 56 in, 55 out): echoes what it is
// sent and understands help, version, status, compass, list and run.

#include <cstdint>
#include <span>
#include <string>

#include "boardsim/board_sender.h"

namespace sky::sim {

// What the command line asks of the rest of the board.
class CommandHost {
public:
    virtual ~CommandHost() = default;
    virtual uint16_t FirmwareBuild() const = 0;
    virtual std::string StatusText() const = 0;
    // The stored script's text (without its option flags byte).
    virtual std::string ScriptText() const = 0;
    virtual void StartCompassCalibration() = 0;
};

class CommandLine {
public:
    static constexpr size_t kMaxLine = 256;

    void Receive(std::span<const uint8_t> text, CommandHost& host, BoardSender& out);

    // Runs the stored script and prints what it printed.
    static void RunScript(CommandHost& host, BoardSender& out);

private:
    void Execute(CommandHost& host, BoardSender& out);

    std::string line_;
    bool overflow_ = false;
};

}  // namespace sky::sim
