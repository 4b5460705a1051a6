// "History…" of the configuration window with the simulated board behind
// its "SIM" port and a real settings file: snapshots taken when the window
// opens and on "Save configuration…", compared with the board, and restored
// whole or field by field through the steps of "Load configuration…".
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

#include "boardsim/sim_port.h"
#include "config/general_tab.h"
#include "config/tform3.h"
#include "config/tform3_history.h"
#include "link/message_types.h"
#include "store/settings_store.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

constexpr BlockKey kGeneral{BlockFamily::kConfig, block::kGeneral};

// Passes what the link decodes on to the window. The window is built on the link and so comes
// later; its pointer must be set before the link gets these events, since the handlers use it
// unchecked.
struct ToWindow : LinkEvents {
    TForm3* window = nullptr;
    void OnConfigBlock(uint8_t id, Payload q) override { window->OnConfigBlock(id, q); }
    void OnCameraPiece(uint8_t piece, Payload bytes) override {
        window->OnCameraPiece(piece, bytes);
    }
    void OnAtolBlock(Payload block) override { window->OnAtolBlock(block); }
};

// Wires the configuration window to a simulated board without the rest of the station. Bytes go
// from the port into the link, from there through ToWindow into the window, and the window records
// what it read in the history.
class ConfigHistoryWindowTest : public ::testing::Test {
protected:
    ConfigHistoryWindowTest() {
        QString error;
        port.Open(&error);
        link.builder.SetPort(&port);
        // No connecting takes place here, so the flag and the firmware version are set by hand.
        // The version is what the snapshots are stored under.
        link.flags.connected = true;
        link.telemetry.fw_version = {2, 0, 6088};
        QObject::connect(&port, &LinkPort::RxChar, [this] {
            uint8_t chunk[250];
            // Reads until the port is empty, because one signal may stand for more bytes than a
            // single chunk holds.
            while (const int64_t n = port.Read(chunk, sizeof chunk)) {
                link.Feed(std::span<const uint8_t>(chunk, static_cast<size_t>(n)));
            }
        });
        TConfigDialogs dialogs;
        dialogs.show_error = [this](const QString& text) { errors << text; };
        dialogs.show_message = [this](const QString& text) { messages << text; };
        dialogs.confirm = [this](const QString&, const QString& text) {
            questions << text;
            return true;
        };
        // Loading and saving share one path, so a test can read back an exported file, or check
        // that none was written.
        dialogs.open_path = [this] { return QString::fromStdString(path); };
        dialogs.save_path = [this] { return QString::fromStdString(path); };
        window = std::make_unique<TForm3>(link, dialogs);
        // The order matters: first the window's pointer, then the events on the link, then an open
        // store, and only then the history handed to the window.
        events.window = window.get();
        link.SetEvents(&events);
        store.OpenStore();
        window->SetHistory(&history);
    }
    // The window is destroyed before the link, so the events are taken off first and nothing can
    // be passed on to a window that is gone.
    ~ConfigHistoryWindowTest() override { link.SetEvents(nullptr); }

    size_t Snapshots() { return history.List(kUnknownBoard).size(); }
    // Opens the window and waits for the snapshot of its opening.
    void OpenAndWait(size_t snapshots_then) {
        window->Open();
        ASSERT_TRUE(test::ProcessUntil([&] {
            const auto list = history.List(kUnknownBoard);
            // The count alone would not do: for an unchanged board it is right before the read has
            // even begun. The seen time must also reach "now", so a test that opens the window
            // again has to move the clock first. The count asked for must be at least 1, as back()
            // needs a row.
            return list.size() == snapshots_then && list.back().stored.seen_s == now;
        }));
    }
    TConfigSnapshot BoardNow() {
        // Asks the board directly, past the window's fields and the history, to have an
        // independent witness. The collector is made before the requests go out. The requests
        // count as sent packets, so this must stay out of any stretch where packets are counted.
        const TBlockCollector collector(link.config, SavedBlockKeys());
        for (const ConfigPacket& p : collector.Requests()) SendConfigPacket(link.builder, p);
        EXPECT_TRUE(test::ProcessUntil([&] { return collector.Complete(); }));
        return collector.Snapshot();
    }
    // Three fields of the general block changed on the board: speed 60,
    // safe altitude 150, vibration level "Extreme".
    void ChangeThreeFields() {
        GeneralTab* tab = window->general;
        tab->spd_t->setText("60");
        tab->safealt_t->setText("150");
        tab->ComboBox10->setCurrentIndex(3);
        tab->Button2->click();
    }
    // Clicks the history button of the configuration window; opening that window itself is left to
    // OpenAndWait.
    ConfigHistoryWindow& Open() {
        window->HistoryButton->click();
        ConfigHistoryWindow& w = window->history_window();
        EXPECT_TRUE(w.isVisible());
        return w;
    }
    // Gives each row as "name: left / right", such as "target_speed_kmh: 54 / 60", taking the two
    // values from the given column and the one after it.
    QStringList Rows(QTreeWidget* tree, int column) {
        QStringList rows;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            rows << tree->topLevelItem(i)->text(1) + ": " + tree->topLevelItem(i)->text(column) +
                        " / " + tree->topLevelItem(i)->text(column + 1);
        }
        return rows;
    }
    // Names that are not in the list are skipped silently, and the block is not looked at, so a
    // name found in two blocks would be ticked in both.
    void Tick(ConfigHistoryWindow& w, const QStringList& fields) {
        for (int i = 0; i < w.FieldList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = w.FieldList->topLevelItem(i);
            if (fields.contains(item->text(1))) item->setCheckState(0, Qt::Checked);
        }
    }

    // The order of the members carries meaning: the folder comes before the paths made from it,
    // the store and the clock before the history, and the window after all it refers to, so that
    // it is destroyed before them.
    SimPort port;
    TLink link;
    ToWindow events;
    test::TempFolder folder;
    std::string path = folder.File("export.qcfg");
    SettingsStore store{folder.File("tq_data")};
    int64_t now = 1'800'000'000;
    ConfigHistory history{store, [this] { return now; }};
    std::unique_ptr<TForm3> window;
    QStringList errors, messages, questions;
};

TEST_F(ConfigHistoryWindowTest, OpeningAndSaveKeepOneSnapshotOfAnUnchangedBoard) {
    // The window has not been shown yet, so isVisible() would be false for any child.
    // isVisibleTo() asks whether the button would show along with it.
    EXPECT_TRUE(window->HistoryButton->isVisibleTo(window.get()));
    OpenAndWait(1);
    const auto first = history.List(kUnknownBoard);
    ASSERT_EQ(first.size(), 1u);
    const ConfigFileResult stored = SnapshotConfig(first[0].stored);
    ASSERT_TRUE(stored.config) << stored.error;
    EXPECT_EQ(*stored.config, BoardNow());
    EXPECT_EQ(FirmwareText(first[0].stored), "2.0 build 6088");

    // Moving the clock lets the test tell a fresh sighting from the old one, as the number of rows
    // stays the same.
    now += 100;
    window->close();
    OpenAndWait(1);  // seen again, not stored again
    now += 100;
    window->SaveConfigButton->click();
    EXPECT_EQ(Snapshots(), 1u);
    EXPECT_EQ(history.List(kUnknownBoard)[0].stored.seen_s, now);

    ChangeThreeFields();
    now += 100;
    window->SaveConfigButton->click();
    const auto list = history.List(kUnknownBoard);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].changes, "3 fields");

    ConfigHistoryWindow& w = Open();
    ASSERT_EQ(w.SnapshotList->topLevelItemCount(), 2);
    EXPECT_EQ(w.SnapshotList->topLevelItem(0)->text(3), "3 fields");  // newest first
    EXPECT_EQ(w.SnapshotList->topLevelItem(1)->text(3), "first snapshot");
    // With two rows selected the window compares them with each other. The older value stands on
    // the left whatever the order of selection: 54 / 60, although the newer row was selected
    // first.
    w.SnapshotList->topLevelItem(0)->setSelected(true);
    w.SnapshotList->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(Rows(w.FieldList, 2),
              (QStringList{"target_speed_kmh: 54 / 60", "safe_altitude_m: 100 / 150",
                           "vibration_level: Medium / Extreme"}));
    EXPECT_TRUE(w.StatusLabel->text().isEmpty());

    // The older one, exported, is the same configuration as a saved file.
    w.ExportButton->click();
    const ConfigFileResult exported = ReadConfigFile(path);
    ASSERT_TRUE(exported.config) << exported.error;
    // The list from the history runs oldest first, the reverse of the window, so index 0 here is
    // the window's second row.
    EXPECT_EQ(*exported.config, *SnapshotConfig(list[0].stored).config);
}

TEST_F(ConfigHistoryWindowTest, TickedFieldsAreRestoredAloneAndReadBack) {
    OpenAndWait(1);
    // The id is kept because positions shift: the comparison below adds a second snapshot.
    const int64_t before = history.List(kUnknownBoard)[0].stored.id;
    ChangeThreeFields();
    ConfigHistoryWindow& w = Open();
    // A single selected snapshot lists all its fields. Only the comparison narrows the list to
    // those that differ.
    w.SelectSnapshot(before);
    EXPECT_EQ(w.FieldList->topLevelItemCount() > 20, true);  // its fields
    w.CompareBoardButton->click();
    ASSERT_EQ(errors, QStringList());
    // The snapshot's value is on the left and the board's on the right.
    EXPECT_EQ(Rows(w.FieldList, 2),
              (QStringList{"target_speed_kmh: 54 / 60", "safe_altitude_m: 100 / 150",
                           "vibration_level: Medium / Extreme"}));
    EXPECT_EQ(Snapshots(), 2u);  // the comparison read the board whole

    Tick(w, {"target_speed_kmh", "safe_altitude_m"});
    // Counts every packet, reads included, despite its name. It is taken after the comparison,
    // whose reads do not belong to the restore.
    const uint32_t writes_before = link.stats.packets_sent;
    w.RestoreTickedButton->click();
    ASSERT_EQ(questions.size(), 1);
    // The question covers the ticked fields only: it says 2, though the board differs from the
    // snapshot in 3.
    EXPECT_EQ(questions[0],
              "2 field(s) on the board differ from the snapshot:\n\n"
              "27/2 general, target_speed_kmh: board 60, snapshot 54\n"
              "27/2 general, safe_altitude_m: board 150, snapshot 100\n\n"
              "Write the snapshot's configuration to the board?");
    ASSERT_EQ(errors, QStringList());
    EXPECT_EQ(messages.last(),
              "2 field(s) were restored and read back as in the snapshot:\n\n"
              "27/2 general, target_speed_kmh: 54\n27/2 general, safe_altitude_m: 100");
    // A read of the general block, one write, a read back: nothing else.
    EXPECT_EQ(link.stats.packets_sent - writes_before, 3u);
    const TConfigSnapshot board = BoardNow();
    const auto fields = DescribeGeneral(board.Find(kGeneral)->raw);
    // The result of the search is used unchecked, so the name must be one that DescribeGeneral
    // lists.
    auto value = [&](const char* name) {
        return std::find_if(fields.begin(), fields.end(),
                            [&](const FieldText& f) { return f.name == name; })
            ->value;
    };
    EXPECT_EQ(value("target_speed_kmh"), "54");
    EXPECT_EQ(value("safe_altitude_m"), "100");
    EXPECT_EQ(value("vibration_level"), "Extreme");  // not ticked, not written

    // The rest of it: "Restore all" writes the snapshot whole.
    w.SelectSnapshot(before);
    w.RestoreAllButton->click();
    EXPECT_EQ(messages.last(), "The configuration was restored: every block reads back as saved.");
    // Compares whole configurations, so vibration_level, left alone by the first restore, must now
    // be back as well.
    EXPECT_EQ(BoardNow(), *SnapshotConfig(*history.Get(before)).config);
}

// The comparison's read waits for the board; a click meanwhile starts
// nothing else.
TEST_F(ConfigHistoryWindowTest, ClicksDuringTheComparisonsReadWait) {
    OpenAndWait(1);
    ConfigHistoryWindow& w = Open();
    w.SelectSnapshot(history.List(kUnknownBoard)[0].stored.id);
    bool clicked = false;
    // The timer can only fire while the comparison's click runs the event loop to wait for the
    // board, which puts the save click right inside that read.
    QTimer::singleShot(0, window.get(), [&] {
        clicked = true;
        window->SaveConfigButton->click();
    });
    w.CompareBoardButton->click();
    // Without this check the test would also pass if the second click had never happened.
    EXPECT_TRUE(clicked);
    // Saving would have created this file, so its absence shows that the click started nothing.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(messages, QStringList());
    EXPECT_EQ(w.ViewLabel->text(),
              "Snapshot 1 compared with the board now: 0 fields differ. Tick fields to restore "
              "them.");
}

// The board reports the mode of its active switch position only: a snapshot
// that assigns another position's mode is written but does not read back,
// while a field ticked beside it takes.
TEST_F(ConfigHistoryWindowTest, FieldsThatDoNotTakeAreReportedBesideThoseThatDo) {
    TConfigSnapshot snapshot = BoardNow();
    for (TSavedBlock& block : snapshot.blocks) {
        // The first byte is the active position, the second the mode: {1, 5} means position 1 with
        // "Return". The board stays at position 0 with "Stable", so both fields read back
        // differently.
        if (block.key == BlockKey{BlockFamily::kConfig, block::kModeSwitch}) block.raw = {1, 5};
        if (block.key == kGeneral) block.raw[0] = 70;
    }
    // Recorded directly, since the board would never report such a configuration by itself.
    const auto recorded = history.Record(kUnknownBoard, {2, 0, 6088}, snapshot);
    ASSERT_EQ(recorded.outcome, ConfigHistory::Outcome::kStored);
    ConfigHistoryWindow& w = Open();
    w.SelectSnapshot(recorded.id);
    w.CompareBoardButton->click();
    Tick(w, {"target_speed_kmh", "active_position", "mode"});
    w.RestoreTickedButton->click();
    ASSERT_EQ(questions.size(), 1);
    // Fields that did not take turn the whole result into an error, and the text names just those
    // two; the speed, which did take, is not in it.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0],
              "The configuration was written, but 2 field(s) did not take:\n\n"
              "27/4 mode_switch, active_position: reads back 0, snapshot 1\n"
              "27/4 mode_switch, mode: reads back Stable, snapshot Return");
    EXPECT_EQ(window->general->spd_t->text(), "70");  // read back into the tab
}

TEST_F(ConfigHistoryWindowTest, FileThatStoresNothingShowsTheHistoryAndSaysSoOnce) {
    OpenAndWait(1);
    store.CloseStore();  // from here on the file stores nothing
    // The board now differs from the stored snapshot, so the saves below have something new to
    // record and cannot.
    ChangeThreeFields();
    window->SaveConfigButton->click();
    window->SaveConfigButton->click();
    // Two saves bring a message each and the notice comes once, which makes three. Waiting for all
    // of them keeps the count below from being taken too early.
    ASSERT_TRUE(test::ProcessUntil([&] { return messages.size() >= 3; }));
    EXPECT_EQ(messages.count(QString(ConfigHistory::kUnusableNotice)), 1)
        << messages.join("|").toStdString();
    ConfigHistoryWindow& w = Open();
    // The message is said once, but the window goes on showing the notice for as long as the store
    // takes nothing.
    EXPECT_EQ(w.StatusLabel->text(), ConfigHistory::kUnusableNotice);
    ASSERT_TRUE(store.OpenStore());
    w.Reload();
    // Still one row: the configuration refused while the store was closed is not added afterwards.
    EXPECT_EQ(w.SnapshotList->topLevelItemCount(), 1);
    EXPECT_TRUE(w.StatusLabel->text().isEmpty());
}

}  // namespace
}  // namespace sky::console
