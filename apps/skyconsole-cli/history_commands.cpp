// config history and config diff, and the snapshot config save leaves in the
// settings database: the station's configuration history without a window.
#include <filesystem>

#include "apps/skyconsole-cli/commands.h"
#include "config/config_history.h"
#include "store/settings_store.h"

namespace sky::cli {
namespace {

using console::ConfigHistory;

// Keeps and compares board configurations from the command line. RecordSnapshot puts a
// configuration into the settings database in the data folder, ConfigHistoryList connects to the
// board and prints the stored ones, and ConfigDiff compares two sides. LoadSide turns each side
// into a configuration plus a title, whether it comes from a file or from the database. Recording
// may start a new database, while the reading commands go through OpenExisting and refuse when
// there is none.
std::string StorePath(const std::string& folder) {
    return (std::filesystem::path(folder) / SettingsStore::kDefaultFile).string();
}

// A snapshot id (digits only) from the history, or a configuration file.
struct Side {
    // Empty when loading failed; the reason has then already gone to standard error, so the caller
    // only returns a status.
    std::optional<console::TConfigSnapshot> config;
    std::string title;
};

Side LoadSide(const std::string& what, SettingsStore& store, const std::string& store_path,
              bool& store_tried) {
    // At most 18 digits, so std::stoll below cannot overflow: 999999999999999999 still fits in 64
    // bits, and a longer number is taken as a file name. A file named 42 has to be given as ./42,
    // or it is read as snapshot 42.
    const bool is_id = !what.empty() && what.size() <= 18 &&
                       what.find_first_not_of("0123456789") == std::string::npos;
    if (!is_id) {
        console::ConfigFileResult file = console::ReadConfigFile(what);
        if (!file.config) {
            Complain(file.error);
            return {};
        }
        return {std::move(file.config), "file \"" + what + "\""};
    }
    // The database is opened only once a side needs it, so comparing two files works without one.
    // The flag is shared by both sides, so two ids open it a single time and a failure is reported
    // once.
    if (!store_tried) {
        store_tried = true;
        if (!OpenExisting(store, store_path)) return {};
    }
    if (!store.IsOpen()) return {};
    ConfigHistory history(store);
    const auto stored = history.Get(std::stoll(what));
    if (!stored) {
        Complain("there is no snapshot " + what + " in \"" + store_path + "\"");
        return {};
    }
    console::ConfigFileResult parsed = console::SnapshotConfig(*stored);
    if (!parsed.config) {
        Complain("snapshot " + what + " cannot be read: " + parsed.error);
        return {};
    }
    return {std::move(parsed.config), "snapshot " + what + " (" + stored->board + ", " +
                                          console::UtcText(stored->taken_s) + ", firmware " +
                                          console::FirmwareText(*stored) + ")"};
}

}  // namespace

// The path must name the file the store was built on, since only the path is tested here and the
// store then opens its own. Testing first keeps a reading command from starting an empty database.
bool OpenExisting(SettingsStore& store, const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        Complain("there is no settings database \"" + path + "\"");
        return false;
    }
    store.OpenStore();
    if (!store.IsOpen()) {
        Complain("the settings database \"" + path + "\" cannot be read: " + store.OpenError());
        return false;
    }
    return true;
}

// Returns no status: trouble with the history is only printed, so the caller's result does not
// depend on it. Snapshots go under kUnknownBoard, the same key ConfigHistoryList asks for.
void RecordSnapshot(BoardSession& session, const std::string& data_folder,
                    const console::TConfigSnapshot& config) {
    SettingsStore store(StorePath(data_folder));
    store.OpenStore();
    ConfigHistory history(store);
    history.Record(console::kUnknownBoard, session.link().telemetry.fw_version, config);
    if (const auto notice = history.TakeNotice()) Complain(*notice);
}

int ConfigHistoryList(BoardSession& session, const std::string& data_folder) {
    const std::string path = StorePath(data_folder);
    SettingsStore store(path);
    if (!OpenExisting(store, path)) return kBadCommand;
    // The database is checked before this, so a wrong folder is reported without waiting for the
    // board.
    if (const int status = ConnectOrComplain(session); status != kDone) return status;
    const TFirmwareVersion& now = session.link().telemetry.fw_version;
    ConfigHistory history(store);
    const auto entries = history.List(console::kUnknownBoard);
    Say("Configuration snapshots of " + std::string(console::kUnknownBoard) + " (firmware now " +
        std::to_string(now.major) + "." + std::to_string(now.minor) + " build " +
        std::to_string(now.build) + ") in \"" + path + "\":");
    if (entries.empty()) {
        Say("  none yet");
        return kDone;
    }
    for (const console::HistoryEntry& e : entries) {
        std::string line = "  " + std::to_string(e.stored.id) + "  " +
                           console::UtcText(e.stored.taken_s) + "  " +
                           console::FirmwareText(e.stored) + "  " + e.changes;
        if (!e.stored.mark.empty()) line += "  (" + e.stored.mark + ")";
        Say(line);
    }
    return kDone;
}

int ConfigDiff(const std::string& a, const std::string& b, const std::string& data_folder) {
    const std::string path = StorePath(data_folder);
    SettingsStore store(path);
    bool store_tried = false;
    const Side first = LoadSide(a, store, path, store_tried);
    if (!first.config) return kBadCommand;
    const Side second = LoadSide(b, store, path, store_tried);
    if (!second.config) return kBadCommand;
    Say("A: " + first.title);
    Say("B: " + second.title);
    const auto differences = console::CompareConfigs(*first.config, *second.config);
    if (differences.empty()) {
        Say("The two configurations are the same.");
        return kDone;
    }
    Say(console::FieldCountText(differences.size()) + " differ:");
    for (const console::FieldDifference& d : differences) {
        Say("  " + console::ChangeText(d, "A", "B"));
    }
    // A difference has its own exit status, which lets a script tell it from equal sides (kDone)
    // and from a side that could not be loaded (kBadCommand).
    return kBoardDiffers;
}

}  // namespace sky::cli
