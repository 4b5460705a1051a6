#include "apps/skyconsole-cli/cli_arguments.h"

#include <vector>

#include "platform/net_port_name.h"

namespace sky::cli {

std::string CliUsage() {
    return "Usage: skyconsole-cli COMMAND ARGUMENTS --port DEVICE\n"
           "The autopilot board without a window: missions, configurations and flash\n"
           "files between files and a board on a serial device, for scripts and for\n"
           "setting up several boards. Progress goes to standard error when it is a\n"
           "terminal.\n"
           "\n"
           "Commands:\n"
           "  mission write FILE --port P   write a mission file, read it back and compare\n"
           "  mission read OUT --port P     read the board's mission into a mission file\n"
           "  config save OUT.qcfg --port P save the board's configuration\n"
           "  config load FILE.qcfg --port P [--yes]\n"
           "                                list the fields the board holds otherwise and\n"
           "                                write nothing; with --yes write them, read the\n"
           "                                board back and list the fields that did not take\n"
           "  flash put voice|script FILE --port P [--no-verify]\n"
           "                                upload a voice pack or script, read it back and\n"
           "                                compare (--no-verify: no read-back)\n"
           "  flash get voice|script OUT --port P\n"
           "                                download the voice pack or script into OUT\n"
           "\n"
           "Options:\n"
           "  --port DEVICE   the board's serial device, such as /dev/ttyUSB0, or a network\n"
           "                  link: tcp:HOST:PORT, udp:PORT (listens on 127.0.0.1),\n"
           "                  udp:ADDR:PORT (udp:0.0.0.0:PORT on all interfaces) or\n"
           "                  udpout:HOST:PORT\n"
           "  --forward HOST:PORT\n"
           "                  send a copy of every good frame from the board to this UDP\n"
           "                  address (PORT alone: 127.0.0.1), for a station watching on\n"
           "                  udp:PORT; nothing it sends back reaches the board\n"
           "  --help          show this text\n"
           "  --version       show the suite's version\n"
           "\n"
           "Exit status:\n"
           "  0  done, and verified where the command verifies\n"
           "  1  the board refused, or holds something other than the file\n"
           "  2  bad command line, or a file that cannot be read or written\n"
           "  3  the port cannot be used, or the board does not answer\n";
}

CliArguments ParseCliArguments(std::span<const std::string> args) {
    CliArguments result;
    auto fail = [&](std::string message) {
        result.ok = false;
        result.error = std::move(message);
        return result;
    };
    std::vector<std::string> words;
    bool port_given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        if (name.rfind("--", 0) != 0) {
            words.push_back(name);
            continue;
        }
        std::string value;
        bool has_value = false;
        if (const size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            has_value = true;
        }
        if (name == "--help" || name == "--version" || name == "--yes" || name == "--no-verify") {
            if (has_value) return fail(name + " takes no value");
            if (name == "--help") result.help = true;
            if (name == "--version") result.version = true;
            if (name == "--yes") result.yes = true;
            if (name == "--no-verify") result.no_verify = true;
            continue;
        }
        if (name == "--forward") {
            if (!has_value) {
                if (i + 1 >= args.size()) return fail("--forward needs HOST:PORT");
                value = args[++i];
            }
            const HostPortParse address = ParseHostPort(value);
            if (!address.address) return fail("--forward: " + address.error);
            result.forward = value;
            continue;
        }
        if (name != "--port") return fail("unknown option " + name);
        if (!has_value) {
            if (i + 1 >= args.size()) return fail("--port needs a device");
            value = args[++i];
        }
        if (value.empty()) return fail("--port needs a device");
        if (IsNetPortName(value)) {
            const NetPortParse net = ParseNetPortName(value);
            if (!net.name) return fail(net.error);
        }
        result.port = value;
        port_given = true;
    }
    if (result.help || result.version) return result;
    if (words.empty()) return fail("a command is needed");

    const std::string& group = words[0];
    size_t file_at = 2;
    if (group == "mission" && words.size() >= 2 && words[1] == "write") {
        result.command = Command::mission_write;
    } else if (group == "mission" && words.size() >= 2 && words[1] == "read") {
        result.command = Command::mission_read;
    } else if (group == "config" && words.size() >= 2 && words[1] == "save") {
        result.command = Command::config_save;
    } else if (group == "config" && words.size() >= 2 && words[1] == "load") {
        result.command = Command::config_load;
    } else if (group == "flash" && words.size() >= 2 && (words[1] == "put" || words[1] == "get")) {
        result.command = words[1] == "put" ? Command::flash_put : Command::flash_get;
        if (words.size() < 3 || (words[2] != "voice" && words[2] != "script")) {
            return fail("flash " + words[1] + " needs the area: voice or script");
        }
        result.voice = words[2] == "voice";
        file_at = 3;
    } else {
        std::string said = group;
        if (words.size() >= 2) said += " " + words[1];
        return fail("unknown command \"" + said + "\"");
    }
    if (words.size() <= file_at) return fail("the command needs a file");
    if (words.size() > file_at + 1)
        return fail("unexpected argument \"" + words[file_at + 1] + "\"");
    result.file = words[file_at];
    if (result.yes && result.command != Command::config_load) {
        return fail("--yes belongs to config load");
    }
    if (result.no_verify && result.command != Command::flash_put) {
        return fail("--no-verify belongs to flash put");
    }
    if (!port_given) return fail("--port is needed");
    return result;
}

}  // namespace sky::cli
