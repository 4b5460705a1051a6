/*
 * Turns command line words into BoardArguments, and supplies the help text. Both entry points end
 * in ParseBoardArguments, which walks the words once and stops at the first mistake, leaving a
 * message for the user in the result. ParseBoardOptionText splits a single string into words first
 * and afterwards refuses the options that make no sense for a board without its own process or
 * socket. Callers must look at ok before they use the rest.
 */
#include "boardsim/board_cli.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <sstream>
#include <vector>

namespace sky::sim {
namespace {

// Accepts plain decimal digits filling the whole text. Empty text, a sign, a leading blank, a tail
// as in "12x" and a number too big for 32 bits such as "4294967296" all give nullopt, as does a
// value outside min to max, both of which are allowed.
std::optional<uint32_t> Number(const std::string& text, uint32_t min, uint32_t max) {
    uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// The ranges and defaults named here are plain text, so a change to a limit in ParseBoardArguments
// must be repeated here by hand.
std::string BoardUsage() {
    return "Usage: boardsim [options]\n"
           "Serves a simulated autopilot board on a new pseudo-terminal; the first line\n"
           "printed is \"boardsim: \" and the terminal's path. Stops on SIGINT or SIGTERM.\n"
           "\n"
           "Options:\n"
           "  --tcp PORT          serve on TCP 127.0.0.1:PORT instead (one station at a\n"
           "                      time); the first line names tcp:127.0.0.1:PORT\n"
           "  --udp PORT          serve on UDP 127.0.0.1:PORT instead, answering the\n"
           "                      sender of the last datagram; the first line names\n"
           "                      udpout:127.0.0.1:PORT (PORT 0: any free port)\n"
           "  --build N           firmware build to report (1..32767, default 6088)\n"
           "  --drop-every N      drop every Nth frame the board sends\n"
           "  --corrupt-every N   break the check byte of every Nth frame sent\n"
           "  --silent-after N    stop answering after N frames received\n"
           "  --drop-received-every N\n"
           "                      ignore every Nth frame received\n"
           "  --corrupt-received-every N\n"
           "                      change two bytes of every Nth frame received so that its\n"
           "                      check still holds: the board acts on wrong data\n"
           "  --lose-one-in N     lose each frame, sent or received, by chance (odds 1 in N)\n"
           "  --seed N            the draw of --lose-one-in (default 1), to repeat a run\n"
           "  --voice-image FILE  keep the voice pack area in FILE (loaded if it exists)\n"
           "  --script-image FILE keep the script area in FILE (loaded if it exists)\n"
           "  --help              show this text\n"
           "  --version           show the suite's version\n";
}

// A repeated option overwrites its earlier value. Parsing goes on after --help or --version, so a
// mistake later in the line still makes the result not ok.
BoardArguments ParseBoardArguments(std::span<const std::string> args) {
    BoardArguments result;
    // Returns a copy of the result, which keeps what was parsed before the mistake.
    auto fail = [&](std::string message) {
        result.ok = false;
        result.error = std::move(message);
        return result;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Splits at the first equals sign, so "--voice-image=a=b" gives the value "a=b". Words
        // without two leading dashes stay whole, which makes "-h=x" an unknown option.
        if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            // The value must be copied out before the name is cut short.
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        if (name == "--help" || name == "-h" || name == "--version") {
            if (value) return fail(name + " takes no value");
            (name == "--version" ? result.version : result.help) = true;
            continue;
        }
        if (name == "--tcp" || name == "--udp") {
            if (!value) {
                if (i + 1 >= args.size()) return fail(name + " needs a port");
                // The next word is taken whatever it looks like: "--tcp --udp" fails because
                // "--udp" is not a port. Moving i on keeps the loop from reading the value as an
                // option.
                value = args[++i];
            }
            const std::optional<uint32_t> port = Number(*value, 0, 65535);
            if (!port) return fail(name + " needs a port from 0 to 65535, not \"" + *value + "\"");
            (name == "--tcp" ? result.tcp_port : result.udp_port) = static_cast<uint16_t>(*port);
            // The ports are optionals, so port 0 counts as given and this test sees it.
            if (result.tcp_port && result.udp_port) return fail("--tcp and --udp exclude each other");
            continue;
        }
        const bool known = name == "--build" || name == "--drop-every" ||
                           name == "--corrupt-every" || name == "--silent-after" ||
                           name == "--drop-received-every" || name == "--corrupt-received-every" ||
                           name == "--lose-one-in" || name == "--seed" ||
                           name == "--voice-image" || name == "--script-image";
        // Tested before the value is fetched, so an unknown option at the end of the line is
        // reported as unknown, not as lacking a value.
        if (!known) return fail("unknown option " + name);
        if (!value) {
            if (i + 1 >= args.size()) return fail(name + " needs a value");
            value = args[++i];
        }
        if (name == "--voice-image" || name == "--script-image") {
            if (value->empty()) return fail(name + " needs a file name");
            (name == "--voice-image" ? result.options.voice_image_path
                                     : result.options.script_image_path) = *value;
            continue;
        }
        // The every-Nth and one-in-N options start at 2, since 1 would hit every frame.
        const uint32_t min =
            name == "--build" || name == "--silent-after" || name == "--seed" ? 1 : 2;
        // The build limit also keeps the later cast to 16 bits from losing anything.
        const uint32_t max = name == "--build" ? 32767 : 1000000;
        const std::optional<uint32_t> n = Number(*value, min, max);
        if (!n) {
            return fail(name + " needs a whole number from " + std::to_string(min) + " to " +
                        std::to_string(max) + ", not \"" + *value + "\"");
        }
        if (name == "--build") result.options.build = static_cast<uint16_t>(*n);
        if (name == "--drop-every") result.options.faults.drop_every = *n;
        if (name == "--corrupt-every") result.options.faults.corrupt_every = *n;
        if (name == "--silent-after") result.options.faults.silent_after = *n;
        if (name == "--drop-received-every") result.options.faults.drop_received_every = *n;
        if (name == "--corrupt-received-every") {
            result.options.faults.corrupt_received_every = *n;
        }
        if (name == "--lose-one-in") result.options.faults.lose_one_in = *n;
        if (name == "--seed") result.options.faults.seed = *n;
    }
    return result;
}

BoardArguments ParseBoardOptionText(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    // Splits at white space with no quoting, so a file name containing a blank cannot be given
    // this way.
    for (std::string word; in >> word;) words.push_back(word);
    BoardArguments result = ParseBoardArguments(words);
    // Both checks ask for ok first, so a parse error, or the message of the first check, is not
    // overwritten.
    if (result.ok && (result.help || result.version)) {
        result.ok = false;
        result.error = "--help and --version do not set up a board";
    }
    if (result.ok && (result.tcp_port || result.udp_port)) {
        result.ok = false;
        result.error = "--tcp and --udp do not set up a board";
    }
    return result;
}

}  // namespace sky::sim
