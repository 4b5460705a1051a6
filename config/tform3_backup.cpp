/*
 * Saves the board's configuration to a file and restores one from a file or a snapshot. Save,
 * Load, RestoreSnapshot and ReadWholeBoard are the entry points; each holds busy_ until it returns
 * and does nothing when it is already set. Load and RestoreSnapshot meet in RestoreFrom, which
 * reads the board, compares and asks, then leaves the write and the read-back to Restore. Reads
 * and writes both run through Drive, which processes events while it waits, so the window stays
 * responsive and other clicks can arrive halfway.
 */
#include "config/tform3_backup.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace sky::console {
namespace {

// Time between two steps of a waiting transfer, and so roughly how long a lost link can go
// unnoticed.
constexpr int kPollMs = 20;

QString Text(const std::string& text) { return QString::fromStdString(text); }

// "27/2 general, safe_altitude_m: board 150, file 100"; a file keeps the
// words "Load configuration…" always had.
QString DifferenceList(const std::vector<FieldDifference>& differences, const char* board_word,
                       const char* source_word = "file") {
    QStringList lines;
    for (const FieldDifference& d : differences) {
        // Compared as text, since two equal literals need not have the same address.
        lines << Text(std::string(source_word) == "file" ? DifferenceText(d, board_word)
                                                         : ChangeText(d, board_word, source_word));
    }
    return lines.join('\n');
}

// Marks the backup as running while it lives, so a click during a wait does
// not start a second one.
class BusyScope {
public:
    // The destructor clears the flag on every way out, early returns included. Create it after
    // testing busy_, or the test would find its own mark.
    explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyScope() { busy_ = false; }

private:
    bool& busy_;
};

}  // namespace

ConfigBackup::ConfigBackup(TLink& link, const TConfigDialogs& dialogs, std::function<void()> drain)
    : link_(link), dialogs_(dialogs), drain_(std::move(drain)) {}

// The flag is only sampled here, so Drive watches it again while it waits.
bool ConfigBackup::Connected(const QString& outcome) {
    if (link_.flags.connected) return true;
    dialogs_.show_message("The board is not connected. " + outcome);
    return false;
}

// Can return before the transfer is done, when the link is inside a dispatch or the connection
// drops. It reports nothing itself, so callers must ask the transfer how it ended.
template <typename Transfer>
void ConfigBackup::Drive(Transfer& transfer) {
    QElapsedTimer clock;
    clock.start();
    // Milliseconds since this call began, so each transfer counts from about 0.
    const auto now = [&clock] { return static_cast<uint64_t>(clock.elapsed()); };
    // The first requests let pending events in after each, as the window's
    // other requests do; requests asked again go out from the poll below.
    transfer.Start(now(), [this](const ConfigPacket& packet) {
        SendConfigPacket(link_.builder, packet);
        drain_();
    });
    if (link_.Feeding()) return;  // never a nested event loop inside the receive path
    // No drain_ here: the loop below processes the events, and a drain would nest another round
    // inside the timer's handler.
    const SendConfig send = [this](const ConfigPacket& packet) {
        SendConfigPacket(link_.builder, packet);
    };
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        transfer.Step(now(), send);
        if (transfer.Done() || !link_.flags.connected) loop.quit();
    });
    poll.start();
    // Replies let in during Start may already have finished the transfer. This step finds that out
    // before the wait, and exec is skipped.
    transfer.Step(now(), send);
    if (!transfer.Done()) loop.exec();
}

std::optional<TConfigSnapshot> ConfigBackup::ReadBoard(const std::vector<BlockKey>& keys,
                                                       const QString& outcome) {
    TBlockCollector collector(link_.config, keys);
    Drive(collector);
    // All or nothing: one missing key gives nullopt, not a partial snapshot that could be taken
    // for the board's whole state.
    if (!collector.Complete()) {
        dialogs_.show_message(Text(NotReportedText(collector.Missing())) + " " + outcome);
        return std::nullopt;
    }
    return collector.Snapshot();
}

// history is not deleted here; whoever passes it keeps it alive for as long as it is set.
void ConfigBackup::SetHistory(ConfigHistory* history, std::function<void(const QString&)> notice) {
    history_ = history;
    notice_ = std::move(notice);
}

void ConfigBackup::RecordSnapshot(const TConfigSnapshot& config) {
    if (history_ == nullptr) return;
    // Filed under the same kUnknownBoard that the history window lists; another key here would
    // keep the snapshot out of that list.
    history_->Record(kUnknownBoard, link_.telemetry.fw_version, config);
    // notice_ is tested because it may be empty, and calling an empty std::function throws.
    if (const auto notice = history_->TakeNotice(); notice && notice_) notice_(Text(*notice));
}

std::optional<TConfigSnapshot> ConfigBackup::ReadWholeBoard(const QString& outcome) {
    if (busy_) return std::nullopt;
    BusyScope busy(busy_);
    return ReadAndRecord(outcome);
}

// Leaves busy_ alone, so Save can call it with the flag already set, where ReadWholeBoard would
// refuse.
std::optional<TConfigSnapshot> ConfigBackup::ReadAndRecord(const QString& outcome) {
    if (!Connected(outcome)) return std::nullopt;
    auto board = ReadBoard(SavedBlockKeys(), outcome);
    if (board) RecordSnapshot(*board);
    return board;
}

void ConfigBackup::Save() {
    if (busy_) return;
    BusyScope busy(busy_);
    const QString nothing = "Nothing was saved.";
    // Tested before the file dialog, so nobody picks a path in vain. ReadAndRecord tests again, as
    // the link may drop while the dialog is open.
    if (!Connected(nothing)) return;
    const QString path = dialogs_.save_path();
    if (path.isEmpty()) return;
    // Read after the path is chosen, so the file gets the values of this moment. The read is
    // recorded even if writing the file then fails.
    const auto board = ReadAndRecord(nothing);
    if (!board) return;
    if (const auto error = WriteConfigFile(path.toStdString(), *board)) {
        dialogs_.show_error(Text(*error));
        return;
    }
    dialogs_.show_message(QString("The configuration of the board was saved to \"%1\".").arg(path));
}

void ConfigBackup::Load() {
    if (busy_) return;
    BusyScope busy(busy_);
    const QString nothing = "Nothing was written to the board.";
    const QString path = dialogs_.open_path();
    if (path.isEmpty()) return;
    // The file is parsed before the board is involved, so an unreadable file is reported even with
    // no connection.
    const ConfigFileResult file = ReadConfigFile(path.toStdString());
    if (!file.config) {
        dialogs_.show_error(Text(file.error) + ".\n" + nothing);
        return;
    }
    RestoreFrom(*file.config, {}, "file");
}

void ConfigBackup::RestoreSnapshot(const TConfigSnapshot& snapshot,
                                   const std::vector<FieldRef>& only) {
    if (busy_) return;
    BusyScope busy(busy_);
    RestoreFrom(snapshot, only, "snapshot");
}

// The caller must hold busy_. An empty `only` means the whole of source; source_word, "file" or
// "snapshot", selects the wording of the messages.
void ConfigBackup::RestoreFrom(const TConfigSnapshot& source, const std::vector<FieldRef>& only,
                               const char* source_word) {
    const QString nothing = "Nothing was written to the board.";
    if (!Connected(nothing)) return;
    // Ticked fields need only their own blocks read.
    std::vector<BlockKey> keys;
    // Collects each block once: three ticked fields, two of them in one block, give two keys.
    for (const FieldRef& f : only) {
        if (std::find(keys.begin(), keys.end(), f.key) == keys.end()) keys.push_back(f.key);
    }
    const auto board = ReadBoard(only.empty() ? BlockKeysOf(source) : keys, nothing);
    if (!board) return;
    TConfigSnapshot target = source;
    if (!only.empty()) {
        // For ticked fields the target is built from the blocks just read plus the chosen fields
        // of source. Comparing with source itself would also list, and then write, fields nobody
        // ticked.
        PatchResult patch = PatchFields(*board, source, only);
        if (!patch.target) {
            dialogs_.show_error(Text(patch.error) + "\n" + nothing);
            return;
        }
        target = std::move(*patch.target);
    }
    const auto differences = CompareConfigs(*board, target);
    if (differences.empty()) {
        dialogs_.show_message(only.empty() ? "The board already holds this configuration."
                                           : "The board already holds these fields.");
        return;
    }
    const bool file = std::string(source_word) == "file";
    // One arg call fills both places of %2. The list goes in last, so a percent sign and digit
    // inside a field value are not taken for a marker.
    const QString question =
        QString(
            "%1 field(s) on the board differ from the %2:\n\n%3\n\nWrite the %2's "
            "configuration to the board?")
            .arg(differences.size())
            .arg(source_word)
            .arg(DifferenceList(differences, "board", source_word));
    if (!dialogs_.confirm(file ? "Load configuration" : "Restore snapshot", question)) return;
    Restore(*board, target, source_word, !only.empty());
}

void ConfigBackup::Restore(const TConfigSnapshot& board, const TConfigSnapshot& target,
                           const char* source_word, bool fields_only) {
    // The fields this write is to change. On success `left` is empty, so the message about ticked
    // fields needs this list.
    const auto written = CompareConfigs(board, target);
    TConfigWrite write(link_.config, board, target);
    Drive(write);
    // Done() is tested as well, because Drive also stops when the link drops. Without a full
    // read-back there is nothing to compare.
    if (!write.Done() || write.state() == TConfigWrite::State::kNotRead) {
        dialogs_.show_message(
            Text(NotReportedText(write.Missing())) +
            " The configuration was written, but whether every field took is not known.");
        return;
    }
    // Success is judged by what the board reads back, not by the blocks having been sent.
    const auto left = CompareConfigs(write.ReadBack(), target);
    if (left.empty() && !fields_only) {
        dialogs_.show_message("The configuration was restored: every block reads back as saved.");
        return;
    }
    if (left.empty()) {
        QStringList lines;
        for (const FieldDifference& d : written) {
            lines << Text(BlockKeyText(d.key) + " " + FindConfigBlock(d.key)->name + ", " +
                          d.field + ": " + d.file);
        }
        dialogs_.show_message(
            QString("%1 field(s) were restored and read back as in the snapshot:\n\n%2")
                .arg(written.size())
                .arg(lines.join('\n')));
        return;
    }
    dialogs_.show_error(
        QString("The configuration was written, but %1 field(s) did not take:\n\n%2")
            .arg(left.size())
            .arg(DifferenceList(left, "reads back", source_word)));
}

}  // namespace sky::console
