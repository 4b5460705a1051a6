// The configuration history as a pilot meets it in the station, against the
// simulated board "SIM": the window's opening keeps a snapshot, a firmware
// update from a server on 127.0.0.1 keeps one first, the board's return
// offers the comparison, and two ticked fields are restored alone.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "apps/skyconsole/station.h"
#include "boardsim/sim_port.h"
#include "config/general_tab.h"
#include "config/tform3_history.h"
#include "console/firmware_group.h"
#include "tests/skyconsole/sim_station.h"
#include "tests/support/http_server.h"
#include "tests/support/pty_pair.h"

namespace sky::console {
namespace {

// The last byte is 0xAA XORed with every byte before it, so the XOR over the whole image comes to
// 0xAA. The other bytes run 1, 14, 27 and so on, wrapping at 256. The size must be at least 1,
// because the last byte is written without a check.
std::vector<uint8_t> Image(size_t size) {
    std::vector<uint8_t> image(size);
    uint8_t check = 0xAA;
    for (size_t i = 0; i + 1 < size; ++i) {
        image[i] = static_cast<uint8_t>(i * 13 + 1);
        check ^= image[i];
    }
    image.back() = check;
    return image;
}

// Runs a whole station on a temporary folder. Its error, message and confirm dialogs are caught in
// lists, so none of these waits for a user and a test can check their exact text.
class HistoryStationTest : public ::testing::Test {
protected:
    HistoryStationTest() {
        StationServices services = SimStationServices(folder);
        services.firmware_file = folder.filePath("6a2d7f48.bin").toStdString();
        services.config_dialogs.show_error = [this](const QString& t) { errors << t; };
        services.config_dialogs.show_message = [this](const QString& t) { messages << t; };
        services.config_dialogs.confirm = [this](const QString&, const QString& t) {
            questions << t;
            return answer;
        };
        station = std::make_unique<Station>(std::move(services));
        station->Start();
    }
    // The window closes in the destructor's body, while the lists and the answer that the dialog
    // callbacks use through "this" still exist.
    ~HistoryStationTest() override { station->main_window().close(); }

    std::vector<HistoryEntry> History() { return station->config_history().List(kUnknownBoard); }
    // Goes through the tab's widgets and its button as a pilot would. The vibration argument is an
    // index in the combo box, not a field value: 1 shows as "Medium".
    void SetGeneral(const QString& speed, const QString& altitude, int vibration) {
        GeneralTab& tab = *station->config_window().general;
        tab.spd_t->setText(speed);
        tab.safealt_t->setText(altitude);
        tab.ComboBox10->setCurrentIndex(vibration);
        tab.Button2->click();
    }
    // The address has to be saved before LoadServer, which takes it from the store. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void UpdateFirmware() {
        server.Route("/6a2d7f48.bin", test::HttpAnswer::Ok(Image(300)));
        station->store().SaveText(kFirmwareServerKey, server.Url(""));
        TForm1& form = station->main_window();
        form.firmware->LoadServer(station->store());
        form.Button7->click();
        ASSERT_TRUE(test::ProcessUntil([&] { return form.Label18->text() == "FW updated"; }))
            << form.Label18->text().toStdString();
    }

    QTemporaryDir folder;
    test::HttpServer server;
    std::unique_ptr<Station> station;
    QStringList errors, messages, questions;
    bool answer = true;
};

TEST_F(HistoryStationTest, PreUpdateSnapshotIsOfferedAndTwoTickedFieldsRestore) {
    ASSERT_TRUE(ConnectToSim(*station));
    TForm3& window = station->config_window();
    station->main_window().Button16->click();
    // The first snapshot must be in the history before any field changes, or the later one would
    // have nothing to be counted against.
    ASSERT_TRUE(test::ProcessUntil([&] { return History().size() == 1; }));
    SetGeneral("60", "150", 3);  // three fields changed
    UpdateFirmware();

    const auto history = History();
    ASSERT_EQ(history.size(), 2u);
    // The list runs from oldest to newest, so index 1 is the snapshot taken by the update. Its "3
    // fields" are counted against the one from the window's opening.
    EXPECT_EQ(history[1].stored.mark, "before firmware update");
    EXPECT_EQ(history[1].changes, "3 fields");
    EXPECT_TRUE(questions.isEmpty());  // the snapshot was taken: nothing to ask

    // Back with the next build: the snapshot is named after it and offered.
    QMessageBox* offer = nullptr;
    // The offer is a real message box, not one of the caught dialogs, so it is looked up by object
    // name until it appears.
    ASSERT_TRUE(test::ProcessUntil([&] {
        offer = window.findChild<QMessageBox*>("UpdateComparisonOffer");
        return offer != nullptr;
    }));
    EXPECT_EQ(History()[1].stored.mark, "before firmware update to build 6089");
    // As if the update had reset them: the three fields differ again.
    SetGeneral("54", "100", 1);
    offer->button(QMessageBox::Yes)->click();
    ConfigHistoryWindow& w = window.history_window();
    ASSERT_TRUE(w.isVisible());
    ASSERT_EQ(w.FieldList->topLevelItemCount(), 3) << w.ViewLabel->text().toStdString();
    for (int i = 0; i < 3; ++i) {
        QTreeWidgetItem* item = w.FieldList->topLevelItem(i);
        // Column 1 holds the field's name. Two of the three rows get ticked, and vibration_level
        // stays as the control.
        if (item->text(1) != "vibration_level") item->setCheckState(0, Qt::Checked);
    }
    // Read after the comparison, so that the packets it needed are not counted as part of the
    // restore.
    const uint32_t sent = station->link().stats.packets_sent;
    w.RestoreTickedButton->click();
    // Stops here if the restore failed, since last() on the message list below needs at least one
    // entry.
    ASSERT_EQ(errors, QStringList());
    EXPECT_EQ(messages.last(),
              "2 field(s) were restored and read back as in the snapshot:\n\n"
              "27/2 general, target_speed_kmh: 60\n27/2 general, safe_altitude_m: 150");
    EXPECT_EQ(station->link().stats.packets_sent - sent, 3u);  // read, one write, read back
    GeneralTab& tab = *window.general;
    EXPECT_EQ(tab.spd_t->text(), "60");
    EXPECT_EQ(tab.safealt_t->text(), "150");
    EXPECT_EQ(tab.ComboBox10->currentText(), "Medium");  // not ticked
}

// A board that stops answering after the first frame it receives: the user
// is asked, and "No" sends nothing to the bootloader.
TEST_F(HistoryStationTest, NoSnapshotAsksAndNoLeavesTheBoardAlone) {
    station->main_window().close();
    // The station from the fixture's constructor has to go first, because the port and the confirm
    // answer are fixed by the services it was built with.
    station.reset();
    StationServices services = SimStationServices(folder);
    services.firmware_file = folder.filePath("6a2d7f48.bin").toStdString();
    services.open_port = [](const QString&) -> std::unique_ptr<LinkPort> {
        sim::BoardOptions options;
        // Connecting uses up the one frame that gets an answer. The link therefore counts as
        // connected, and the read for the snapshot is what goes unanswered.
        options.faults.silent_after = 1;
        return std::make_unique<SimPort>(options);
    };
    services.config_dialogs.confirm = [this](const QString&, const QString& t) {
        questions << t;
        return false;
    };
    station = std::make_unique<Station>(std::move(services));
    station->Start();
    station->link_group().Button1->click();
    ASSERT_TRUE(station->link().flags.connected);
    TForm1& form = station->main_window();
    // The same preparation as UpdateFirmware, written out because that helper waits for "FW
    // updated", which a cancelled update does not show.
    server.Route("/6a2d7f48.bin", test::HttpAnswer::Ok(Image(300)));
    station->store().SaveText(kFirmwareServerKey, server.Url(""));
    form.firmware->LoadServer(station->store());
    form.Button7->click();
    // The question comes only once the snapshot's read has gone without its answer, so the test
    // waits for it instead of checking right after the click.
    ASSERT_TRUE(test::ProcessUntil([&] { return !questions.isEmpty(); }))
        << form.Label18->text().toStdString();
    EXPECT_EQ(questions, QStringList{kNoSnapshotQuestion});
    EXPECT_EQ(form.Label18->text(), "Update cancelled: no snapshot of the configuration");
    // Cancelling must leave the form as it was before the click: not busy, the button enabled and
    // the timer running, so that another update can be started.
    EXPECT_FALSE(station->link().flags.fw_busy);
    EXPECT_TRUE(form.Button7->isEnabled());
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_TRUE(History().empty());
}

}  // namespace
}  // namespace sky::console
