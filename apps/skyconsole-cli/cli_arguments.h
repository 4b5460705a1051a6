#pragma once
// The command line of skyconsole-cli: a subcommand, its file and the port.

#include <span>
#include <string>

namespace sky::cli {

// The exit statuses, as the usage documents them.
enum ExitStatus : int {
    kDone = 0,          // done, and verified where the command verifies
    kBoardDiffers = 1,  // the board refused, or holds something other than the file
    kBadCommand = 2,    // bad command line, or a file that cannot be read or written
    kLinkError = 3,     // the port cannot be used, or the board does not answer
};

enum class Command {
    none,
    mission_write,
    mission_read,
    config_save,
    config_load,
    flash_put,
    flash_get,
    config_history,
    config_diff
};

struct CliArguments {
    bool ok = true;
    bool help = false;
    bool version = false;
    std::string error;  // when not ok: what was wrong, for the user
    Command command = Command::none;
    bool voice = false;      // flash: the voice pack area, else the script
    std::string file;        // the file read or written
    std::string port;        // the serial device or network link (tcp:HOST:PORT, ...)
    std::string second;      // config diff: the second snapshot or file
    std::string data = ".";  // the folder of the settings database
    std::string forward;     // HOST:PORT that gets a copy of the board's frames, or empty
    bool yes = false;        // config load: write without asking
    bool no_verify = false;  // flash put: no read-back
};

// args are the arguments after the program name.
CliArguments ParseCliArguments(std::span<const std::string> args);

std::string CliUsage();

}  // namespace sky::cli
