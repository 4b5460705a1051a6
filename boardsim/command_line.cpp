/*
 * Turns bytes from the station into command lines and answers them as a terminal would. Receive
 * echoes the bytes and collects them in line_; a line break hands over to Execute, which clears
 * the line, answers through the sender and ends with a new prompt. The unfinished line and its
 * overflow flag outlive a call, so one command may arrive spread over several messages.
 */
#include "boardsim/command_line.h"

#include <algorithm>
#include <cctype>

#include "boardsim/tiny_basic.h"

namespace sky::sim {
namespace {

constexpr const char* kPrompt = "> ";
constexpr const char* kHelp =
    "Commands:\r\n"
    "  help     this list\r\n"
    "  version  firmware version\r\n"
    "  status   arm state, mode, position, battery\r\n"
    "  compass  start a compass calibration\r\n"
    "  list     show the stored script\r\n"
    "  run      run the stored script\r\n";

std::string Lower(std::string s) {
    // tolower is undefined for negative values other than EOF, so each byte goes in as unsigned
    // char.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    // Without this return a blank line would pass npos to substr as the start, which throws.
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The script as the terminal shows it: every line break as CR LF.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Stored carriage returns are left out, so text that already has CR LF does not end up
        // with CR CR LF.
        if (text[i] == '\r') continue;
        if (text[i] == '\n') out += '\r';
        out += text[i];
    }
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    return out;
}

}  // namespace

void CommandLine::Receive(std::span<const uint8_t> text, CommandHost& host, BoardSender& out) {
    std::string echo;
    for (uint8_t b : text) {
        // CR LF counts as two line breaks: the second finds an empty line and brings one more
        // prompt.
        if (b == '\r' || b == '\n') {
            echo += "\r\n";
            out.SendText(echo);
            echo.clear();
            Execute(host, out);
            continue;
        }
        echo += static_cast<char>(b);
        if (line_.size() < kMaxLine) {
            line_ += static_cast<char>(b);
        } else {
            // Excess bytes are still echoed, but the flag makes Execute refuse the whole line
            // instead of running its first 256 characters.
            overflow_ = true;
        }
    }
    out.SendText(echo);
}

void CommandLine::Execute(CommandHost& host, BoardSender& out) {
    const std::string command = Lower(Trimmed(line_));
    const bool overflow = overflow_;
    line_.clear();
    overflow_ = false;
    if (overflow) {
        out.SendText("Line too long (at most 256 characters)\r\n");
    } else if (command.empty()) {
        // an empty line only brings a new prompt
    } else if (command == "help") {
        out.SendText(kHelp);
    } else if (command == "version") {
        out.SendText("Q board firmware 2.0." + std::to_string(host.FirmwareBuild()) + "\r\n");
    } else if (command == "status") {
        out.SendText(host.StatusText());
    } else if (command == "compass") {
        host.StartCompassCalibration();
        out.SendText("Compass calibration: turn the board slowly in every direction\r\n");
    } else if (command == "list") {
        const std::string script = host.ScriptText();
        out.SendText(script.empty() ? "No script stored\r\n" : WithCrLf(script));
    } else if (command == "run") {
        RunScript(host, out);
    } else {
        out.SendText("Unknown command: " + command + " (type help)\r\n");
    }
    out.SendText(kPrompt);
}

void CommandLine::RunScript(CommandHost& host, BoardSender& out) {
    const std::string script = host.ScriptText();
    out.SendText(script.empty() ? "No script stored\r\n" : RunBasic(script));
}

}  // namespace sky::sim
