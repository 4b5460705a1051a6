#include "config/tform3_backup.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace sky::console {
namespace {

constexpr int kPollMs = 20;

QString Text(const std::string& text) { return QString::fromStdString(text); }

QString DifferenceList(const std::vector<FieldDifference>& differences, const char* board_word) {
    QStringList lines;
    for (const FieldDifference& d : differences) lines << Text(DifferenceText(d, board_word));
    return lines.join('\n');
}

// Marks the backup as running while it lives, so a click during a wait does
// not start a second one.
class BusyScope {
public:
    explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyScope() { busy_ = false; }

private:
    bool& busy_;
};

}  // namespace

ConfigBackup::ConfigBackup(TLink& link, const TConfigDialogs& dialogs, std::function<void()> drain)
    : link_(link), dialogs_(dialogs), drain_(std::move(drain)) {}

bool ConfigBackup::Connected(const QString& outcome) {
    if (link_.flags.connected) return true;
    dialogs_.show_message("The board is not connected. " + outcome);
    return false;
}

void ConfigBackup::WaitForReports(const TBlockCollector& collector) {
    if (link_.Feeding()) return;  // never a nested event loop inside the receive path
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (collector.Complete() || clock.hasExpired(kAnswerMs) || !link_.flags.connected) {
            loop.quit();
        }
    });
    poll.start();
    if (!collector.Complete()) loop.exec();
}

std::optional<TConfigSnapshot> ConfigBackup::ReadBoard(const std::vector<BlockKey>& keys,
                                                       const QString& outcome) {
    const TBlockCollector collector(link_.config, keys);
    for (const ConfigPacket& request : collector.Requests()) {
        SendConfigPacket(link_.builder, request);
        drain_();
    }
    WaitForReports(collector);
    if (!collector.Complete()) {
        dialogs_.show_message("The board did not report " +
                              Text(BlockListText(collector.Missing())) + ". " + outcome);
        return std::nullopt;
    }
    return collector.Snapshot();
}

void ConfigBackup::Save() {
    if (busy_) return;
    BusyScope busy(busy_);
    const QString nothing = "Nothing was saved.";
    if (!Connected(nothing)) return;
    const QString path = dialogs_.save_path();
    if (path.isEmpty()) return;
    const auto board = ReadBoard(SavedBlockKeys(), nothing);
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
    const ConfigFileResult file = ReadConfigFile(path.toStdString());
    if (!file.config) {
        dialogs_.show_error(Text(file.error) + ".\n" + nothing);
        return;
    }
    if (!Connected(nothing)) return;
    std::vector<BlockKey> keys;
    for (const TSavedBlock& block : file.config->blocks) keys.push_back(block.key);
    const auto board = ReadBoard(keys, nothing);
    if (!board) return;
    const auto differences = CompareConfigs(*board, *file.config);
    if (differences.empty()) {
        dialogs_.show_message("The board already holds this configuration.");
        return;
    }
    const QString question =
        QString(
            "%1 field(s) on the board differ from the file:\n\n%2\n\nWrite the file's "
            "configuration to the board?")
            .arg(differences.size())
            .arg(DifferenceList(differences, "board"));
    if (!dialogs_.confirm("Load configuration", question)) return;
    Restore(*board, *file.config);
}

void ConfigBackup::Restore(const TConfigSnapshot& board, const TConfigSnapshot& file) {
    for (const ConfigPacket& packet : RestorePackets(board, file)) {
        SendConfigPacket(link_.builder, packet);
        drain_();
    }
    std::vector<BlockKey> keys;
    for (const TSavedBlock& block : file.blocks) keys.push_back(block.key);
    const auto read_back = ReadBoard(
        keys, "The configuration was written, but whether every field took is not known.");
    if (!read_back) return;
    const auto left = CompareConfigs(*read_back, file);
    if (left.empty()) {
        dialogs_.show_message("The configuration was restored: every block reads back as saved.");
        return;
    }
    dialogs_.show_error(
        QString("The configuration was written, but %1 field(s) did not take:\n\n%2")
            .arg(left.size())
            .arg(DifferenceList(left, "reads back")));
}

}  // namespace sky::console
