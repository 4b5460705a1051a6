// skyconsole-cli: the board without a window, for scripts, setting up several
// boards and tests. It drives the station's own cores over a serial device.
#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "apps/skyconsole-cli/board_session.h"
#include "apps/skyconsole-cli/cli_arguments.h"
#include "apps/skyconsole-cli/commands.h"
#include "apps/skyconsole-cli/profile_command.h"
#include "apps/skyconsole-cli/tiles_commands.h"
#include "base/suite_version.h"
#include "apps/skyconsole-cli/cli_link.h"

namespace sky::cli {

void Complain(const std::string& text) {
    std::fprintf(stderr, "skyconsole-cli: %s\n", text.c_str());
}

void Say(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

int ConnectOrComplain(BoardSession& session) {
    if (const auto error = session.Connect()) {
        Complain(*error);
        return kLinkError;
    }
    return kDone;
}

namespace {

// Text asked for on the command line; a failed write is an error.
int PrintRequested(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        Complain("cannot write to standard output");
        return kBadCommand;
    }
    return kDone;
}

int Run(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (IsMissionProfile(args)) return MissionProfile(args);  // no board, options of its own
    if (args.size() >= 2 && args[0] == "mission" && args[1] == "survey") {
        return MissionSurvey(std::span(args).subspan(2));
    }
    // The tile cache needs neither a board nor a port.
    if (!args.empty() && args[0] == "tiles") {
        return RunTilesCommand(std::span(args).subspan(1));
    }
    const CliArguments parsed = ParseCliArguments(args);
    if (!parsed.ok) {
        std::fprintf(stderr, "skyconsole-cli: %s\n\n%s", parsed.error.c_str(), CliUsage().c_str());
        return kBadCommand;
    }
    if (parsed.help) return PrintRequested(CliUsage());
    if (parsed.version)
        return PrintRequested(std::string("skyconsole-cli ") + kSuiteVersion + "\n");

    QCoreApplication app(argc, argv);
    BoardSession session(OpenCliPort(parsed.port), parsed.port);
    CliForwarder forwarder;
    if (const auto error = forwarder.Attach(session, parsed.forward)) {
        Complain(*error);
        return kBadCommand;
    }
    switch (parsed.command) {
        case Command::mission_write:
            return MissionWrite(session, parsed.file);
        case Command::mission_read:
            return MissionRead(session, parsed.file);
        case Command::config_save:
            return ConfigSave(session, parsed.file, parsed.data);
        case Command::config_load:
            return ConfigLoad(session, parsed.file, parsed.yes);
        case Command::config_history:
            return ConfigHistoryList(session, parsed.data);
        case Command::config_diff:
            return ConfigDiff(parsed.file, parsed.second, parsed.data);
        case Command::flash_put:
            return FlashPut(session, parsed.voice, parsed.file, !parsed.no_verify);
        case Command::flash_get:
            return FlashGet(session, parsed.voice, parsed.file);
        case Command::none:
            break;
    }
    return kBadCommand;
}

}  // namespace
}  // namespace sky::cli

int main(int argc, char** argv) {
    // Whatever escapes ends the program with a message instead of an abort.
    try {
        return sky::cli::Run(argc, argv);
    } catch (const std::exception& e) {
        sky::cli::Complain(e.what());
    } catch (...) {
        sky::cli::Complain("stopped by an unexpected error");
    }
    return sky::cli::kLinkError;
}
