// config save and config load: the backup format and flow of the
// configuration window, with --yes standing for the user's confirmation.
#include "apps/skyconsole-cli/commands.h"
#include "config/config_restore.h"

namespace sky::cli {
namespace {

using console::TConfigSnapshot;
using ::sky::BlockKey;

// Steps a read or a write until it is done, letting the board's answers in;
// false after saying why when the port failed.
template <typename Transfer>
bool Drive(BoardSession& session, Transfer& transfer, const std::string& progress) {
    const console::SendConfig send = [&session](const console::ConfigPacket& packet) {
        console::SendConfigPacket(session.link().builder, packet);
    };
    transfer.Start(session.Now(), send);
    // Wait comes before Step so that answers arriving in those 20 ms are dispatched before the
    // transfer decides what to do next. The loop has no time limit of its own: it ends when Done()
    // turns true or the port fails.
    while (!transfer.Done() && !session.failure()) {
        session.Progress(progress);
        session.Wait(20);
        transfer.Step(session.Now(), send);
    }
    session.EndProgress();
    if (session.failure()) Complain(*session.failure());
    // A failed port makes this false even when the transfer had just finished. True means only
    // that the transfer ended, so callers still check what it achieved.
    return !session.failure();
}

std::string NotReported(const std::vector<BlockKey>& missing, const std::string& outcome) {
    return console::NotReportedText(missing) + " " + outcome;
}

// Asks for the blocks until each was reported again; nullopt after saying
// which did not come.
std::optional<TConfigSnapshot> ReadBoard(BoardSession& session, const std::vector<BlockKey>& keys,
                                         const std::string& outcome) {
    console::TBlockCollector collector(session.link().config, keys);
    if (!Drive(session, collector, "config: reading the board's blocks")) return std::nullopt;
    // The collector can be done with blocks still missing; a partial snapshot is not handed on,
    // since the callers would save or compare it as the board's whole answer.
    if (!collector.Complete()) {
        Complain(NotReported(collector.Missing(), outcome));
        return std::nullopt;
    }
    return collector.Snapshot();
}

void ListDifferences(const std::vector<console::FieldDifference>& differences,
                     const char* board_word) {
    for (const auto& d : differences) Say("  " + console::DifferenceText(d, board_word));
}

}  // namespace

int ConfigSave(BoardSession& session, const std::string& out, const std::string& data_folder) {
    if (const int status = ConnectOrComplain(session); status != kDone) return status;
    const auto board = ReadBoard(session, console::SavedBlockKeys(), "Nothing was saved.");
    if (!board) return kLinkError;
    // Recorded before the file is written, so a file that cannot be written does not keep the
    // snapshot out of the history.
    RecordSnapshot(session, data_folder, *board);
    if (const auto error = console::WriteConfigFile(out, *board)) {
        Complain(*error);
        return kBadCommand;
    }
    Say("The configuration of the board was saved to \"" + out + "\".");
    return kDone;
}

int ConfigLoad(BoardSession& session, const std::string& file, bool yes) {
    const std::string nothing = "Nothing was written to the board.";
    // The file is read before connecting, so a bad one ends the command without a handshake.
    const console::ConfigFileResult loaded = console::ReadConfigFile(file);
    if (!loaded.config) {
        Complain(loaded.error + ". " + nothing);
        return kBadCommand;
    }
    if (const int status = ConnectOrComplain(session); status != kDone) return status;
    // The blocks asked for are those the file holds, so the comparison below has a board value for
    // each of them.
    const auto board = ReadBoard(session, console::BlockKeysOf(*loaded.config), nothing);
    if (!board) return kLinkError;
    const auto differences = console::CompareConfigs(*board, *loaded.config);
    if (differences.empty()) {
        Say("The board already holds this configuration.");
        return kDone;
    }
    Say(std::to_string(differences.size()) + " field(s) on the board differ from the file:");
    ListDifferences(differences, "board");
    // Without --yes the command works as a check: it exits with 0 when the board matches the file
    // and with 1 when it differs.
    if (!yes) {
        Complain(nothing + " Run again with --yes to write the file's configuration.");
        return kBoardDiffers;
    }
    console::TConfigWrite write(session.link().config, *board, *loaded.config);
    if (!Drive(session, write, "config: writing and reading back")) return kLinkError;
    // Here the write went out but the read-back is incomplete, so the result is unknown. That is a
    // link error, not kBoardDiffers, which would claim a difference nobody has seen.
    if (write.state() == console::TConfigWrite::State::kNotRead) {
        Complain(NotReported(
            write.Missing(),
            "The configuration was written, but whether every field took is not known."));
        return kLinkError;
    }
    const auto read_back = write.ReadBack();
    // What the board reports after the write is compared with the file again, since the end of the
    // transfer does not show that each field took. Whatever is left in this list was written but
    // reads back otherwise.
    const auto left = console::CompareConfigs(read_back, *loaded.config);
    if (left.empty()) {
        Say("The configuration was restored: every block reads back as saved.");
        return kDone;
    }
    Complain("The configuration was written, but " + std::to_string(left.size()) +
             " field(s) did not take:");
    ListDifferences(left, "reads back");
    return kBoardDiffers;
}

}  // namespace sky::cli
