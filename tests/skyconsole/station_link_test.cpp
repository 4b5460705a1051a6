// The station around its link, started and restarted on a real settings
// file: where the port box starts, the firmware server, closing while the
// board is armed, a replayed log without a link, and a station watching
// another one's forwarded link.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <fstream>
#include <vector>

#include "console/board_commands.h"
#include "console/firmware_group.h"
#include "console/measurements_group.h"
#include "console/navigation_group.h"
#include "console/telemetry_panel.h"
#include "link/capture_port.h"
#include "link/message_types.h"
#include "mission/mission_form.h"
#include "platform/net_link_ports.h"
#include "tests/skyconsole/sim_station.h"

namespace sky::console {
namespace {

// The first station connects to the second port of the list, disconnects and closes. The next one
// on the same folder must start at that port instead of at the head of the list.
TEST(StationLinkTest, ThePortBoxStartsAtTheLastPortThatConnected) {
    QTemporaryDir folder;
    // Each call builds a new set of services over the same folder, so both stations share one
    // settings file.
    auto services = [&] {
        StationServices s = SimStationServices(folder);
        s.list_ports = [] { return QStringList{"ttyS0", kSimPortName}; };
        return s;
    };
    {
        Station station(services());
        station.Start();
        // With nothing remembered the box shows the first entry, which makes the final check
        // meaningful.
        ASSERT_EQ(station.link_group().ComboBox1->currentText(), "ttyS0");
        station.link_group().ComboBox1->setCurrentIndex(1);
        ASSERT_TRUE(ConnectToSim(station));
        // The same button disconnects once a link is up, so the port is remembered although the
        // link was down at closing.
        station.link_group().Button1->click();
        station.main_window().close();
    }
    Station station(services());
    station.Start();
    EXPECT_EQ(station.link_group().ComboBox1->currentText(), kSimPortName);
    station.main_window().close();
}

TEST(StationLinkTest, TheFirmwareServerIsSetInItsGroupAndKept) {
    QTemporaryDir folder;
    {
        Station station(SimStationServices(folder));
        station.Start();
        QLineEdit* box = station.main_window().firmware->fw_server;
        EXPECT_EQ(box->text(), kDefaultFirmwareServer);
        box->setText("http://192.168.4.1/firmware");
        // setText does not emit editingFinished, which normally comes from Enter or from leaving
        // the box, so it is emitted by hand.
        emit box->editingFinished();
        station.main_window().close();
    }
    Station station(SimStationServices(folder));
    station.Start();
    EXPECT_EQ(station.main_window().firmware->fw_server->text(), "http://192.168.4.1/firmware");
    // The text shown and the address the group hands out are checked separately, as one could be
    // restored without the other.
    EXPECT_EQ(station.main_window().firmware->server(), "http://192.168.4.1/firmware");
    station.main_window().close();
}

TEST(StationLinkTest, ClosingWithoutALinkAsksNothing) {
    QTemporaryDir folder;
    StationServices services = SimStationServices(folder);
    QStringList asked;
    // Answering no means that an unexpected question would be recorded and could not pass as
    // consent.
    services.ask = [&](const QString& question) {
        asked.append(question);
        return false;
    };
    Station station(std::move(services));
    station.Start();
    TForm1& main = station.main_window();
    main.close();  // not connected: closes without a question
    EXPECT_TRUE(asked.isEmpty());
    // Closing the main window also closes the settings store, with or without a link.
    EXPECT_FALSE(station.store().IsOpen());
}

TEST(StationLinkTest, ClosingWhileTheBoardIsArmedAsksAndNoKeepsTheStation) {
    QTemporaryDir folder;
    StationServices services = SimStationServices(folder);
    QStringList asked;
    bool answer = false;
    // answer is captured by reference, so changing it later changes the reply of the running
    // station.
    services.ask = [&](const QString& question) {
        asked.append(question);
        return answer;
    };
    Station station(std::move(services));
    station.Start();
    TForm1& main = station.main_window();
    ASSERT_TRUE(ConnectToSim(station));
    main.telemetry->ARM1->trigger();
    // The arm state is read from the link's telemetry, so the test waits for it before trying to
    // close.
    ASSERT_TRUE(test::ProcessUntil([&] { return station.link().telemetry.armed != 0; }));

    // close() returns false when the window refuses the close event. After a no the window, the
    // store and the link must all still be in use.
    EXPECT_FALSE(main.close());
    EXPECT_EQ(asked, QStringList{kCloseArmedQuestion});
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(station.store().IsOpen());
    EXPECT_TRUE(station.gcs_link().connected());

    answer = true;
    EXPECT_TRUE(main.close());
    // One question for each attempt: the earlier no is not remembered.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_FALSE(station.store().IsOpen());
}

// A log recorded after connecting: navigation, GPS and power, no version.
TEST(StationLinkTest, AReplayedLogShowsNavigationAndMeasurementsWithoutALink) {
    QTemporaryDir folder;
    std::vector<uint8_t> frames;
    for (const auto& [type, size] : {std::pair{msg::kNavigation, 11}, std::pair{msg::kGps, 13},
                                     std::pair{msg::kPower, 10}}) {
        // With every byte 1, a two-byte value reads as 1 + 256 = 257 in either byte order, which
        // gives the "257%" expected at the end.
        std::vector<uint8_t> payload(static_cast<size_t>(size), 1);
        const std::vector<uint8_t> frame = EncodeFrame(type, std::span<const uint8_t>(payload));
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    const std::string log = folder.filePath("flight.qlog").toStdString();
    {
        std::ofstream out(log, std::ios::binary);
        for (int record = 0; record < 3; ++record) {
            // The length passes through a one-byte cast, so the three frames together must stay
            // below 256 bytes. Their payloads take 11 + 13 + 10 = 34.
            const uint8_t header[] = {0x55, 0, static_cast<uint8_t>(frames.size())};
            out.write(reinterpret_cast<const char*>(header), 3);
            out.write(reinterpret_cast<const char*>(frames.data()),
                      static_cast<std::streamsize>(frames.size()));
        }
    }
    Station station(SimStationServices(folder));
    station.Start();
    TForm1& main = station.main_window();
    // isVisibleTo tells whether the group itself is hidden, whatever the state of the main window.
    // Both groups must start hidden for the later checks to prove anything.
    ASSERT_FALSE(main.navigation->isVisibleTo(&main));
    ASSERT_FALSE(main.measurements->isVisibleTo(&main));
    station.recorder().Open(log);
    station.recorder().Play();
    // Each record holds three frames, so one replayed record is enough to get past this wait.
    ASSERT_TRUE(test::ProcessUntil([&] { return station.link().stats.good_frames >= 3; }));
    EXPECT_TRUE(main.navigation->isVisibleTo(&main));
    EXPECT_TRUE(main.measurements->isVisibleTo(&main));
    EXPECT_EQ(main.measurements->Label50->text(), "257%");
    main.close();
}

}  // namespace
}  // namespace sky::console

namespace sky::console {
namespace {

// A second station on "udp:PORT" fed by the first one's "Forward to...":
// it says that it watches, refuses the mission read with the reason instead
// of failing after its retries, and nothing it sends reaches the board.
TEST(StationLinkTest, AStationFedByForwardingSaysItWatchesAndSendsNothing) {
    // Each station needs its own folder, or both would work on the same settings file.
    QTemporaryDir board_folder, watch_folder;
    Station station(SimStationServices(board_folder));
    station.Start();
    ASSERT_TRUE(ConnectToSim(station));

    QUdpSocket probe;
    // Binding to port 0 lets the system pick a free port. The probe is closed again so that the
    // watcher can bind the number it found.
    ASSERT_TRUE(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QString watch_name = QString("udp:%1").arg(probe.localPort());
    probe.close();
    StationServices services = SimStationServices(watch_folder);
    services.open_port = [](const QString& name) { return MakeNetLinkPort(name); };
    services.list_ports = [] { return QStringList{}; };
    Station watcher(std::move(services));
    watcher.Start();
    watcher.link_group().ComboBox1->setEditText(watch_name);
    watcher.link_group().Button1->click();
    ASSERT_TRUE(watcher.gcs_link().connected());
    UdpFrameForwarder& forwarder = station.gcs_link().forwarder();
    // mid(4) cuts off "udp:", so "udp:50000" becomes "50000".
    ASSERT_TRUE(station.link_group().StartForwarding(watch_name.mid(4)));

    ASSERT_TRUE(test::ProcessUntil([&] { return watcher.link().flags.watching; }));
    EXPECT_TRUE(watcher.link().flags.version_ok);
    EXPECT_FALSE(station.link().flags.watching);
    // The tick is called directly, so the text can be checked without waiting for a timer.
    watcher.link_group().LinkTick();
    EXPECT_EQ(watcher.link_group().LinkSilence->text(), kWatchingText);
    EXPECT_TRUE(watcher.link_group().LinkSilence->isVisibleTo(&watcher.link_group()));
    station.link_group().LinkTick();
    EXPECT_NE(station.link_group().LinkSilence->text(), kWatchingText);

    // What the watcher sent before it knew has arrived; from now on nothing does.
    QTest::qWait(300);
    // The baseline for the check below: a reply from the watcher that still reached the forwarder
    // would raise this count.
    const uint64_t dropped = forwarder.replies_dropped();
    TForm2& mission = watcher.mission_window();
    const auto status = [](TForm2& form) {
        return form.findChild<QLabel*>("TransferStatus")->text();
    };
    mission.Timer1Timer();
    EXPECT_FALSE(mission.findChild<QPushButton*>("Button9")->isEnabled());
    EXPECT_FALSE(mission.findChild<QPushButton*>("Button8")->isEnabled());
    // A click on a disabled button does nothing, so the handler is called directly to show that it
    // refuses the read by itself.
    mission.Button9Click();
    EXPECT_EQ(status(mission), kWatchingText);
    // This goes straight to the packet builder, past the buttons and their state, and must not get
    // out either.
    SendCommand(watcher.link().builder, msg::kFlightMode, {3});
    // Longer than a line request's wait: the read was never started.
    for (int i = 0; i < 5; ++i) {
        // Five rounds of 300 ms make 1.5 s, with the form's timer handler run after each, so a
        // read that had started would have time to change the status.
        QTest::qWait(300);
        mission.Timer1Timer();
    }
    EXPECT_EQ(status(mission), kWatchingText);
    EXPECT_EQ(forwarder.replies_dropped(), dropped);

    // The forwarding station itself transfers as before.
    TForm2& own = station.mission_window();
    own.Timer1Timer();
    EXPECT_TRUE(own.findChild<QPushButton*>("Button9")->isEnabled());
    EXPECT_NE(status(own), kWatchingText);

    // Disconnecting ends the watch.
    watcher.link_group().Button1->click();
    // No events are processed in between, so the click itself must clear the flag.
    EXPECT_FALSE(watcher.link().flags.watching);
    watcher.main_window().close();
    station.main_window().close();
}

}  // namespace
}  // namespace sky::console
