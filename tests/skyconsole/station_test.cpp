/*
 * Runs a whole Station against the board end of a pty pair, a temporary settings file and real UDP
 * sockets, then checks its windows, link and store. Services() builds what the station is given,
 * and most tests then construct the Station, call Start() and close the main window at the end.
 * Tests that exchange bytes first connect through Button1 and read what arrives at the board's
 * end. Messages land in the fixture's list, some only after the event loop has run, so tests turn
 * the loop before judging it. Tick handlers are called directly where a test needs a tick at a
 * known point.
 */
#include "apps/skyconsole/station.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "console/flightgear_group.h"
#include "console/joystick_group.h"
#include "link/capture_port.h"
#include "link/message_types.h"
#include "platform/udp_socket.h"
#include "tests/console/gcs_link_fixture.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_folder.h"
#include "tests/support/without_root.h"

namespace sky::console {
namespace {

// Each Station is a local of the test body, so it is destroyed before these members, which its
// callbacks still refer to.
class StationTest : public ::testing::Test {
protected:
    StationServices Services(const std::string& store_path) {
        StationServices services;
        services.open_port = test::PtyFactory(pty);
        // The lone entry becomes the combo box's current text, so clicking Button1 connects
        // without a port being picked first.
        services.list_ports = [] { return QStringList{"SIM"}; };
        // Captures the fixture, so this callback must not be called after the test object is gone.
        services.show_message = [this](const QString& text) { messages.append(text); };
        services.store_path = store_path;
        services.image_folder = QString::fromStdString((sky::test::SourceDir() / "img").string());
        services.sim_rx_port = 0;  // any free port: tests run side by side
        return services;
    }

    test::PtyPair pty;
    QTemporaryDir folder;
    QStringList messages;
};

TEST_F(StationTest, FirstShowOpensTheStoreListsThePortsAndStartsTheTimers) {
    const std::string path = folder.filePath("tq_data").toStdString();
    Station station(Services(path));
    // Construction alone shows nothing; the window appears with Start().
    EXPECT_FALSE(station.main_window().isVisible());
    station.Start();
    EXPECT_TRUE(station.main_window().isVisible());
    EXPECT_TRUE(station.store().IsOpen());
    EXPECT_EQ(station.main_window().windowTitle(), "Talvane Q Ground Control Station build 98");
    EXPECT_EQ(station.link_group().ComboBox1->currentText(), "SIM");
    EXPECT_TRUE(station.main_window().Timer1->isActive());
    EXPECT_EQ(station.main_window().Timer1->interval(), 1000);
    EXPECT_TRUE(station.main_window().Timer2->isActive());
    EXPECT_EQ(station.main_window().Timer2->interval(), 100);
    EXPECT_TRUE(station.main_window().joystick->Timer3->isActive());
    EXPECT_EQ(station.main_window().joystick->Timer3->interval(), 100);
    EXPECT_TRUE(station.main_window().flightgear->UDPsimRx->IsListening());
    EXPECT_EQ(station.board_codes(), BoardCodes{});
    // The fallback 0 would come back if loading the codes had not also written the default to the
    // new file.
    EXPECT_EQ(station.store().LoadInt(kRestoreDefaultsCodeKey, 0),
              static_cast<int32_t>(kDefaultRestoreDefaultsCode));
    // A message may wait in the event queue, so an empty list proves something only after the loop
    // has run.
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.isEmpty());

    // Ticked first so that the unchecked state after closing is the work of close() and not the
    // initial state.
    station.main_window().flightgear->fg_enabled->setChecked(true);
    // Closing the window, with the Station object still alive, is what closes the store and stops
    // the three timers.
    station.main_window().close();
    EXPECT_FALSE(station.store().IsOpen());
    EXPECT_FALSE(station.main_window().Timer1->isActive());
    EXPECT_FALSE(station.main_window().Timer2->isActive());
    EXPECT_FALSE(station.main_window().joystick->Timer3->isActive());
    EXPECT_FALSE(station.main_window().flightgear->fg_enabled->isChecked());
}

TEST_F(StationTest, ABusySimulatorPortIsReportedAndTheStationRuns) {
    QUdpSocket other;  // another program on the port
    // Port 0 lets the system pick a free port. The socket stays bound until the test ends, so the
    // station meets an occupied port.
    ASSERT_TRUE(other.bind(QHostAddress(QHostAddress::LocalHost), 0));
    StationServices services = Services(folder.filePath("tq_data").toStdString());
    services.sim_rx_port = other.localPort();
    Station station(std::move(services));
    station.Start();
    ASSERT_TRUE(test::ProcessUntil([&] { return !messages.isEmpty(); }));
    // Must be fatal: the next check indexes the list.
    ASSERT_EQ(messages.size(), 1);
    // Only the start of the text is compared, with %1 replaced by the port; what follows the last
    // colon is left open.
    EXPECT_TRUE(messages[0].startsWith(
        QString("The FlightGear simulator link is not available: cannot listen on 127.0.0.1:%1: ")
            .arg(other.localPort())))
        << messages[0].toStdString();
    EXPECT_TRUE(station.main_window().Timer1->isActive());
    station.main_window().close();
}

TEST_F(StationTest, SimConnectsAndTheHandshakeCompletes) {
    Station station(Services(folder.filePath("tq_data").toStdString()));
    station.Start();
    GcsLinkGroup& group = station.link_group();
    group.Button1->click();
    ASSERT_TRUE(station.gcs_link().connected()) << messages.join("; ").toStdString();

    // The tick is called by hand instead of waiting out the 1000 ms interval, and it sends the
    // poll burst read below.
    station.main_window().Timer1Timer();
    const std::vector<uint8_t> burst = test::DefaultPollBurst();
    EXPECT_EQ(test::BoardReadAtLeast(pty, burst.size()), burst);
    pty.BoardWrite(test::VersionFrame());
    // The frame is handled in the event loop, so the flag changes only while the loop is being
    // turned.
    ASSERT_TRUE(test::ProcessUntil([&] { return station.link().flags.version_ok; }));
    EXPECT_EQ(station.main_window().Label9->text(), "Talvane Q ver 1.2 build 6100");

    // Identified: the board's home is asked for.
    const std::vector<uint8_t> home = EncodeFrame(msg::kRequestConfigBlock, {block::kHome});
    // The test calls no tick between the version frame and this read, so the request has to follow
    // from handling the frame.
    EXPECT_EQ(test::BoardReadAtLeast(pty, home.size()), home);

    // The second tick shows the traffic counted since the first: one version frame in, its bytes
    // times 8 as the bitrate. A 10-byte frame would give 80 bps.
    station.main_window().Timer1Timer();
    EXPECT_EQ(group.Label10->text(),
              QString("Bitrate %1 bps").arg(test::VersionFrame().size() * 8));
    // The burst of the first tick went out after that tick's snapshot, and
    // the home request since.
    EXPECT_EQ(group.Label11->text().toStdString(), "IN 1pps OUT 11pps");
    EXPECT_TRUE(pty.BoardRead().empty());

    station.main_window().close();
    EXPECT_FALSE(station.gcs_link().connected());
}

TEST_F(StationTest, TenthTickCountsTheGuardDown) {
    Station station(Services(folder.filePath("tq_data").toStdString()));
    // Start() is not called, so no running timer adds to the three ticks below. From 2, the third
    // tick finds the guard already at 0 and must leave it there instead of taking it to -1.
    station.link().flags.ConfigEchoGuard = 2;
    for (int i = 0; i < 3; ++i) station.main_window().Timer2Timer();
    EXPECT_EQ(station.link().flags.ConfigEchoGuard, 0);
}

TEST_F(StationTest, UnusableSettingsFileIsReportedOnceAndDefaultsApply) {
    // SQLite creates a missing file but not a missing folder, so opening this store fails.
    Station station(Services(folder.filePath("missing folder/tq_data").toStdString()));
    station.Start();
    ASSERT_TRUE(test::ProcessUntil([&] { return !messages.isEmpty(); }));
    // Another turn of the loop gives a duplicate message the chance to arrive before the count is
    // checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("settings will not be saved"));
    EXPECT_EQ(station.board_codes(), BoardCodes{});
    station.main_window().hide();
    station.main_window().show();  // a second show is not a first show
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.size(), 1);
    station.main_window().close();
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Values written into a real settings file before the station starts.
void StoreSettings(const std::string& path, const std::function<void(SettingsStore&)>& write) {
    SettingsStore store(path);
    // A fatal assertion returns only from this helper: the values are not written, but the calling
    // test carries on.
    ASSERT_TRUE(store.OpenStore());
    write(store);
    // Closed here so that the station opens the file with no other connection on it.
    store.CloseStore();
}

TEST_F(StationTest, SavedMapHomeIsWhereTheMapOpensAcrossRestarts) {
    const std::string path = folder.filePath("tq_data").toStdString();
    StoreSettings(path, [](SettingsStore& s) {
        // 10.5 and 20.25 are exact in binary, so they survive the float store and can be compared
        // for equality as doubles below.
        s.SaveFloat("Map_home_lat", 10.5f);
        s.SaveFloat("Map_home_lon", 20.25f);
    });
    // The second run opens the file that the first one closed, so a shutdown that altered the
    // saved home would show up here.
    for (int run = 0; run < 2; ++run) {
        Station station(Services(path));
        station.Start();
        TForm2& map = station.mission_window();
        // The centre is where its pixel lands: within a pixel of the home.
        EXPECT_NEAR(map.map_view().centre().lat, 10.5, 1e-5) << "run " << run;
        EXPECT_NEAR(map.map_view().centre().lon, 20.25, 1e-5) << "run " << run;
        EXPECT_EQ(map.findChild<QLabel*>("Label9")->text(), "10.5 20.25");
        EXPECT_EQ(station.link().telemetry.home_lat, 10.5);
        EXPECT_EQ(station.link().telemetry.home_lon, 20.25);
        station.main_window().close();
    }
}

TEST_F(StationTest, SetMapHomeIsKeptForTheNextStart) {
    const std::string path = folder.filePath("tq_data").toStdString();
    {
        // The inner scope destroys the first station before the second opens the same file.
        Station station(Services(path));
        station.Start();
        TForm2& map = station.mission_window();
        map.findChild<QSlider*>("TrackBar1")->setValue(5);
        map.map().Button12Click();  // the default centre becomes home
        station.main_window().close();
    }
    Station station(Services(path));
    station.Start();
    // Compared as floats because the home is stored in single precision, which drops digits a
    // double would hold.
    EXPECT_FLOAT_EQ(static_cast<float>(station.link().telemetry.home_lat), 55.022862f);
    EXPECT_FLOAT_EQ(static_cast<float>(station.link().telemetry.home_lon), 73.427853f);
    station.main_window().close();
}

TEST_F(StationTest, RestoreDefaultsSendsTheCodeFromTheSettingsFile) {
    const std::string path = folder.filePath("tq_data").toStdString();
    // Four different bytes make the order visible: the frame below must carry them as 1, 2, 3, 4,
    // highest byte first.
    StoreSettings(path, [](SettingsStore& s) { s.SaveInt("Restore defaults code", 0x01020304); });
    Station station(Services(path));
    station.Start();
    EXPECT_EQ(station.board_codes().restore_defaults, 0x01020304u);
    station.link_group().Button1->click();
    ASSERT_TRUE(station.gcs_link().connected()) << messages.join("; ").toStdString();
    station.main_window().CheckBox5->click();
    station.main_window().Button6->click();
    const std::vector<uint8_t> frame = EncodeFrame(25, {1, 2, 3, 4});
    const std::vector<uint8_t> sent = test::BoardReadAtLeast(pty, frame.size());
    // Searched for within the received bytes, not compared with the whole, so other traffic around
    // the frame does no harm.
    EXPECT_NE(std::search(sent.begin(), sent.end(), frame.begin(), frame.end()), sent.end());
    station.main_window().close();
}

// The station's side of the read-only case, run without root by the test
// below: the file named in SKY_READ_ONLY_STORE is readable but not writable.
TEST_F(StationTest, DISABLED_ReadOnlyStoreAsAnOrdinaryUser) {
    // The DISABLED_ prefix keeps GoogleTest from running this by default; the test below sets the
    // variable and then runs it by name.
    Station station(Services(qEnvironmentVariable("SKY_READ_ONLY_STORE").toStdString()));
    station.Start();
    ASSERT_TRUE(test::ProcessUntil([&] { return !messages.isEmpty(); }));
    QCoreApplication::processEvents();
    // These values and the index 4 must match what the test below writes into the file.
    EXPECT_EQ(station.link().telemetry.home_lat, 10.5);
    EXPECT_EQ(station.link().telemetry.home_lon, 20.25);
    EXPECT_EQ(station.main_window().findChild<QComboBox*>("IMUrate")->currentIndex(), 4);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("can only be read")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("will not be saved")) << messages[0].toStdString();
    station.main_window().close();
}

// Root ignores permission bits, so the station's part has to run as an ordinary user. This side
// prepares the file, passes its path through the environment and checks that its bytes stay the
// same.
TEST_F(StationTest, ReadOnlySettingsFileStillShowsTheStoredValues) {
    namespace fs = std::filesystem;
    test::TempFolder files;
    const std::string path = files.File("tq_data");
    StoreSettings(path, [](SettingsStore& s) {
        s.SaveFloat("Map_home_lat", 10.5f);
        s.SaveFloat("Map_home_lon", 20.25f);
        s.SaveInt("IMUrate", 4);
    });
    fs::permissions(path, fs::perms::owner_read | fs::perms::others_read);
    // With the folder open to everyone, the file's own mode is what prevents saving.
    fs::permissions(files.path(), fs::perms::all);
    // The instrument images and map markers where the unprivileged run can read them.
    const fs::path source = sky::test::SourceDir();
    // Services() looks for img under the source folder, and TEST_SOURCE_DIR is pointed at this
    // folder for the run.
    fs::create_directory(files.path() / "img");
    for (const char* image : {"AH_top.bmp", "AH_bottom.bmp", "_home.png", "_marker.png",
                              "_target.png", "_vehicle.png"}) {
        fs::copy_file(source / "img" / image, files.path() / "img" / image);
    }
    const std::string before = FileBytes(path);
    qputenv("SKY_READ_ONLY_STORE", QByteArray::fromStdString(path));
    qputenv("TEST_SOURCE_DIR", QByteArray::fromStdString(files.path().string()));
    // Not a fatal assertion, so the environment and permissions are put back even when the run
    // fails.
    EXPECT_EQ(test::RunTestWithoutRoot("StationTest.DISABLED_ReadOnlyStoreAsAnOrdinaryUser"), 0);
    // Set back to the path read before the change, for tests that run later in this process.
    qputenv("TEST_SOURCE_DIR", QByteArray::fromStdString(source.string()));
    qunsetenv("SKY_READ_ONLY_STORE");
    fs::permissions(files.path(), fs::perms::owner_all);
    EXPECT_EQ(FileBytes(path), before);  // closing saved nothing into it
}

}  // namespace
}  // namespace sky::console
