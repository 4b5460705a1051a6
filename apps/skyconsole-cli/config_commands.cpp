// config save and config load: the backup format and flow of the
// configuration window, with --yes standing for the user's confirmation.
#include "apps/skyconsole-cli/commands.h"
#include "config/config_restore.h"

namespace sky::cli {
namespace {

using console::TConfigSnapshot;
using ::sky::BlockKey;

// How long the board has to report the blocks of one read (as the window).
constexpr int kAnswerMs = 3000;

std::vector<BlockKey> KeysOf(const TConfigSnapshot& config) {
    std::vector<BlockKey> keys;
    for (const console::TSavedBlock& block : config.blocks) keys.push_back(block.key);
    return keys;
}

// Asks for the blocks and waits until each was reported again; nullopt after
// saying which did not come.
std::optional<TConfigSnapshot> ReadBoard(BoardSession& session, const std::vector<BlockKey>& keys,
                                         const std::string& outcome) {
    const console::TBlockCollector collector(session.link().config, keys);
    for (const console::ConfigPacket& request : collector.Requests()) {
        console::SendConfigPacket(session.link().builder, request);
    }
    const uint64_t start = session.Now();
    while (!collector.Complete() && session.Now() - start < kAnswerMs && !session.failure()) {
        session.Progress("config: reading the board's blocks");
        session.Wait(20);
    }
    session.EndProgress();
    if (session.failure()) {
        Complain(*session.failure());
        return std::nullopt;
    }
    if (!collector.Complete()) {
        Complain("The board did not report " + console::BlockListText(collector.Missing()) + ". " +
                 outcome);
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
    const console::ConfigFileResult loaded = console::ReadConfigFile(file);
    if (!loaded.config) {
        Complain(loaded.error + ". " + nothing);
        return kBadCommand;
    }
    if (const int status = ConnectOrComplain(session); status != kDone) return status;
    const std::vector<BlockKey> keys = KeysOf(*loaded.config);
    const auto board = ReadBoard(session, keys, nothing);
    if (!board) return kLinkError;
    const auto differences = console::CompareConfigs(*board, *loaded.config);
    if (differences.empty()) {
        Say("The board already holds this configuration.");
        return kDone;
    }
    Say(std::to_string(differences.size()) + " field(s) on the board differ from the file:");
    ListDifferences(differences, "board");
    if (!yes) {
        Complain(nothing + " Run again with --yes to write the file's configuration.");
        return kBoardDiffers;
    }
    for (const console::ConfigPacket& packet : console::RestorePackets(*board, *loaded.config)) {
        console::SendConfigPacket(session.link().builder, packet);
    }
    const auto read_back = ReadBoard(
        session, keys, "The configuration was written, but whether every field took is not known.");
    if (!read_back) return kLinkError;
    const auto left = console::CompareConfigs(*read_back, *loaded.config);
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
