// The station around its link, started and restarted on a real settings
// file: where the port box starts, the firmware server, closing while the
// board is armed, and a replayed log without a link.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <fstream>
#include <vector>

#include "console/firmware_group.h"
#include "console/measurements_group.h"
#include "console/navigation_group.h"
#include "console/telemetry_panel.h"
#include "link/capture_port.h"
#include "link/message_types.h"
#include "tests/skyconsole/sim_station.h"

namespace sky::console {
namespace {

TEST(StationLinkTest, ThePortBoxStartsAtTheLastPortThatConnected) {
    QTemporaryDir folder;
    auto services = [&] {
        StationServices s = SimStationServices(folder);
        s.list_ports = [] { return QStringList{"ttyS0", kSimPortName}; };
        return s;
    };
    {
        Station station(services());
        station.Start();
        ASSERT_EQ(station.link_group().ComboBox1->currentText(), "ttyS0");
        station.link_group().ComboBox1->setCurrentIndex(1);
        ASSERT_TRUE(ConnectToSim(station));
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
        emit box->editingFinished();
        station.main_window().close();
    }
    Station station(SimStationServices(folder));
    station.Start();
    EXPECT_EQ(station.main_window().firmware->fw_server->text(), "http://192.168.4.1/firmware");
    EXPECT_EQ(station.main_window().firmware->server(), "http://192.168.4.1/firmware");
    station.main_window().close();
}

TEST(StationLinkTest, ClosingWithoutALinkAsksNothing) {
    QTemporaryDir folder;
    StationServices services = SimStationServices(folder);
    QStringList asked;
    services.ask = [&](const QString& question) {
        asked.append(question);
        return false;
    };
    Station station(std::move(services));
    station.Start();
    TForm1& main = station.main_window();
    main.close();  // not connected: closes without a question
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(station.store().IsOpen());
}

TEST(StationLinkTest, ClosingWhileTheBoardIsArmedAsksAndNoKeepsTheStation) {
    QTemporaryDir folder;
    StationServices services = SimStationServices(folder);
    QStringList asked;
    bool answer = false;
    services.ask = [&](const QString& question) {
        asked.append(question);
        return answer;
    };
    Station station(std::move(services));
    station.Start();
    TForm1& main = station.main_window();
    ASSERT_TRUE(ConnectToSim(station));
    main.telemetry->ARM1->trigger();
    ASSERT_TRUE(test::ProcessUntil([&] { return station.link().telemetry.armed != 0; }));

    EXPECT_FALSE(main.close());
    EXPECT_EQ(asked, QStringList{kCloseArmedQuestion});
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(station.store().IsOpen());
    EXPECT_TRUE(station.gcs_link().connected());

    answer = true;
    EXPECT_TRUE(main.close());
    EXPECT_EQ(asked.size(), 2);
    EXPECT_FALSE(station.store().IsOpen());
}

// A log recorded after connecting: navigation, GPS and power, no version.
TEST(StationLinkTest, AReplayedLogShowsNavigationAndMeasurementsWithoutALink) {
    QTemporaryDir folder;
    std::vector<uint8_t> frames;
    for (const auto& [type, size] : {std::pair{msg::kNavigation, 11}, std::pair{msg::kGps, 13},
                                     std::pair{msg::kPower, 10}}) {
        std::vector<uint8_t> payload(static_cast<size_t>(size), 1);
        const std::vector<uint8_t> frame = EncodeFrame(type, std::span<const uint8_t>(payload));
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    const std::string log = folder.filePath("flight.qlog").toStdString();
    {
        std::ofstream out(log, std::ios::binary);
        for (int record = 0; record < 3; ++record) {
            const uint8_t header[] = {0x55, 0, static_cast<uint8_t>(frames.size())};
            out.write(reinterpret_cast<const char*>(header), 3);
            out.write(reinterpret_cast<const char*>(frames.data()),
                      static_cast<std::streamsize>(frames.size()));
        }
    }
    Station station(SimStationServices(folder));
    station.Start();
    TForm1& main = station.main_window();
    ASSERT_FALSE(main.navigation->isVisibleTo(&main));
    ASSERT_FALSE(main.measurements->isVisibleTo(&main));
    station.recorder().Open(log);
    station.recorder().Play();
    ASSERT_TRUE(test::ProcessUntil([&] { return station.link().stats.good_frames >= 3; }));
    EXPECT_TRUE(main.navigation->isVisibleTo(&main));
    EXPECT_TRUE(main.measurements->isVisibleTo(&main));
    EXPECT_EQ(main.measurements->Label50->text(), "257%");
    main.close();
}

}  // namespace
}  // namespace sky::console
