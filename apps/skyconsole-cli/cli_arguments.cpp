/*
 * Turns the arguments into a CliArguments record in two stages. The loop takes options wherever
 * they stand and gathers the remaining words in order; the words then choose the command and its
 * files, and last come the checks of options against the command, which need both. The first error
 * ends parsing with ok false and a text for the user, so the other fields count only while ok is
 * true. Files and serial devices are taken as typed, without a look at whether they exist.
 */
#include "apps/skyconsole-cli/cli_arguments.h"

#include <vector>

#include "platform/net_port_name.h"

namespace sky::cli {

// The statuses at the end of the text are the values of ExitStatus, and the option names are
// spelled again in ParseCliArguments, so a change to one has to be made in the other by hand.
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
           "  mission profile FILE --terrain DIR --home LAT,LON [--step M] [--limit M]\n"
           "                  [--accept-unknown]\n"
           "                                the mission's height over the elevation tiles\n"
           "                                in DIR as CSV, then its lowest clearance and\n"
           "                                how much of the path has no elevation data (no\n"
           "                                board; exit 1 when under --limit metres or, for\n"
           "                                --limit, when any of it has no data, unless\n"
           "                                --accept-unknown)\n"
           "  mission survey OUT --polygon \"LAT,LON;LAT,LON;...\" --spacing M\n"
           "                                --angle DEG|auto --alt M [--margin M]\n"
           "                                [--start NW|NE|SW|SE]\n"
           "                                write a back-and-forth mission over the polygon\n"
           "                                (no board needed): lines M metres apart, DEG\n"
           "                                from north or along the longest edge, at M\n"
           "                                above home, running on --margin (10) past it\n"
           "  config save OUT.qcfg --port P\n"
           "                                save the board's configuration\n"
           "  config load FILE.qcfg --port P [--yes]\n"
           "                                list the fields the board holds otherwise and\n"
           "                                write nothing; with --yes write them, read the\n"
           "                                board back and list the fields that did not take\n"
           "  config history --port P [--data FOLDER]\n"
           "                                list the board's configuration snapshots kept in\n"
           "                                the settings database\n"
           "  config diff A B [--data FOLDER]\n"
           "                                compare two configurations, each a snapshot id\n"
           "                                from the history or a .qcfg file\n"
           "  flash put voice|script FILE --port P [--no-verify]\n"
           "                                upload a voice pack or script, read it back and\n"
           "                                compare (--no-verify: no read-back)\n"
           "  flash get voice|script OUT --port P\n"
           "                                download the voice pack (whole blocks) or the\n"
           "                                script (as flash put takes it) into OUT; an empty\n"
           "                                area writes nothing and exits with 1\n"
           "  tiles import FILE.mbtiles     copy an MBTiles file's tiles into the map cache\n"
           "                                as a map source named by the file\n"
           "  tiles export OUT.mbtiles --bounds S,W,N,E --zoom A-B [--source NAME]\n"
           "                                write the cached tiles of a source (the built-in\n"
           "                                one by default) inside the bounds as MBTiles\n"
           "  tiles list                    the map sources with their cached tiles\n"
           "  (tiles commands work on the settings file tq_data of the current folder\n"
           "  and need no --port)\n"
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
           "  --data FOLDER   the folder of the settings database \"tq_data\" (config save,\n"
           "                  history, diff; the current folder by default)\n"
           "  --help          show this text\n"
           "  --version       show the suite's version\n"
           "\n"
           "Exit status:\n"
           "  0  done, and verified where the command verifies\n"
           "  1  the board refused, or holds something other than the file; a survey\n"
           "     needs more than the 200 mission lines (it says how many); a profile\n"
           "     passes under --limit or over ground without elevation data; config\n"
           "     diff: the two differ\n"
           "  2  bad command line, or a file that cannot be read or written\n"
           "  3  the port cannot be used, or the board does not answer\n";
}

CliArguments ParseCliArguments(std::span<const std::string> args) {
    CliArguments result;
    // Returns a copy of result, with what was parsed so far still in it, so that each check can
    // leave the function in one statement.
    auto fail = [&](std::string message) {
        result.ok = false;
        result.error = std::move(message);
        return result;
    };
    std::vector<std::string> words;
    bool port_given = false;
    bool data_given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        // rfind from position 0 can match only at the start, so this tests for a leading "--". An
        // argument with a single dash, such as -x, counts as a plain word, and a bare "--" ends as
        // an unknown option.
        if (name.rfind("--", 0) != 0) {
            words.push_back(name);
            continue;
        }
        std::string value;
        bool has_value = false;
        // The split is at the first "=", so a value may hold more of them: --data=a=b gives --data
        // and a=b. has_value is kept apart from value because --port= gives a value that is
        // present but empty.
        if (const size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            has_value = true;
        }
        if (name == "--help" || name == "--version" || name == "--yes" || name == "--no-verify") {
            // A switch with a value, such as --yes=no, is refused here instead of being read as
            // --yes.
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
                // The next argument is used whatever it looks like, and ++i keeps the loop from
                // reading it again as a word or an option.
                value = args[++i];
            }
            // Parsed here only to refuse a malformed address early; the text is stored as typed,
            // and CliForwarder::Attach parses it again.
            const HostPortParse address = ParseHostPort(value);
            if (!address.address) return fail("--forward: " + address.error);
            result.forward = value;
            continue;
        }
        if (name != "--port" && name != "--data") return fail("unknown option " + name);
        const std::string needs = name == "--port" ? " needs a device" : " needs a folder";
        if (!has_value) {
            if (i + 1 >= args.size()) return fail(name + needs);
            value = args[++i];
        }
        // Catches both --port= and an empty argument after --port.
        if (value.empty()) return fail(name + needs);
        if (name == "--data") {
            result.data = value;
            data_given = true;
            continue;
        }
        // A name in network form has to parse in full here; other text is taken for a serial
        // device and first tried when the port is opened. When --port is repeated, the last one
        // counts.
        if (IsNetPortName(value)) {
            const NetPortParse net = ParseNetPortName(value);
            if (!net.name) return fail(net.error);
        }
        result.port = value;
        port_given = true;
    }
    // Help and version need no command, so command is still none while ok is true, and callers
    // have to look at these two flags first. The loop has already ended, so a bad option beside
    // --help is still an error.
    if (result.help || result.version) return result;
    if (words.empty()) return fail("a command is needed");

    const std::string& group = words[0];
    // Index of the first file among the words. It is 2 after a group and a verb, as in "config
    // load a.qcfg", and 3 for flash, whose area stands between: "flash put voice a.bin" has its
    // file at words[3].
    size_t file_at = 2;
    if (group == "mission" && words.size() >= 2 && words[1] == "write") {
        result.command = Command::mission_write;
    } else if (group == "mission" && words.size() >= 2 && words[1] == "read") {
        result.command = Command::mission_read;
    } else if (group == "config" && words.size() >= 2 && words[1] == "save") {
        result.command = Command::config_save;
    } else if (group == "config" && words.size() >= 2 && words[1] == "load") {
        result.command = Command::config_load;
    } else if (group == "config" && words.size() >= 2 && words[1] == "history") {
        result.command = Command::config_history;
    } else if (group == "config" && words.size() >= 2 && words[1] == "diff") {
        result.command = Command::config_diff;
    } else if (group == "flash" && words.size() >= 2 && (words[1] == "put" || words[1] == "get")) {
        result.command = words[1] == "put" ? Command::flash_put : Command::flash_get;
        // The area is checked only after the verb matched, so "flash put" alone gets this message
        // and not the one for an unknown command.
        if (words.size() < 3 || (words[2] != "voice" && words[2] != "script")) {
            return fail("flash " + words[1] + " needs the area: voice or script");
        }
        result.voice = words[2] == "voice";
        file_at = 3;
    } else {
        // At most two words are quoted: "config wipe x" is reported as "config wipe", and a lone
        // "config" as itself. The words mission survey, mission profile and tiles have no branch
        // above and end here too.
        std::string said = group;
        if (words.size() >= 2) said += " " + words[1];
        return fail("unknown command \"" + said + "\"");
    }
    // config history takes no file, config diff two.
    const size_t files = result.command == Command::config_history ? 0
                         : result.command == Command::config_diff  ? 2
                                                                   : 1;
    // "config diff A" has 3 words where 2 + 2 are needed and fails here; "config history" needs 2
    // + 0 and passes with its two words.
    if (words.size() < file_at + files) {
        return fail(files == 2 ? "config diff needs two snapshots or files"
                               : "the command needs a file");
    }
    // Only the first surplus word is named: "config history x y" complains about x.
    if (words.size() > file_at + files)
        return fail("unexpected argument \"" + words[file_at + files] + "\"");
    // The count was checked above, so these indexes are in range; a command without files leaves
    // both strings empty.
    if (files > 0) result.file = words[file_at];
    if (files > 1) result.second = words[file_at + 1];
    // data starts as ".", so its value cannot tell whether the option was given. data_given can,
    // and an explicit "--data ." is refused for the wrong command too.
    if (data_given && result.command != Command::config_save &&
        result.command != Command::config_history && result.command != Command::config_diff) {
        return fail("--data belongs to config save, history and diff");
    }
    // Refused rather than ignored, so "config save --yes" stops with an error.
    if (result.yes && result.command != Command::config_load) {
        return fail("--yes belongs to config load");
    }
    if (result.no_verify && result.command != Command::flash_put) {
        return fail("--no-verify belongs to flash put");
    }
    // config diff works on stored snapshots and files, so it alone passes without a port. A port
    // given to it anyway is kept and is no error.
    if (!port_given && result.command != Command::config_diff) return fail("--port is needed");
    return result;
}

}  // namespace sky::cli
