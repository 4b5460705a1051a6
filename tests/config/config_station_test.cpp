// The configuration window as a user reaches it: the main window's
// "Autopilot Config" opens it, the opening sequence goes to the simulated
// board, and the board's blocks arrive in the "General" tab through the link.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include "apps/skyconsole/station.h"
#include "config/general_tab.h"
#include "tests/skyconsole/sim_station.h"
#include "tests/support/pty_pair.h"

namespace sky::console {
namespace {

TEST(ConfigStation, ButtonOpensTheWindowFilledFromTheBoard) {
    QTemporaryDir folder;
    Station station(SimStationServices(folder));
    station.Start();
    ASSERT_TRUE(ConnectToSim(station));

    TForm3& window = station.config_window();
    EXPECT_EQ(station.main_window().windows().Get(StationWindow::AutopilotConfig), &window);
    EXPECT_TRUE(window.isHidden());
    station.main_window().Button16->click();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.PageControl1->currentWidget(), window.packages);
    GeneralTab& general = *window.general;
    ASSERT_TRUE(test::ProcessUntil([&] { return general.ComboBox3->currentText() == "RC5"; }));
    EXPECT_EQ(general.spd_t->text(), "54");
    EXPECT_EQ(general.Edit5->text(), "2200");
    EXPECT_EQ(general.ComboBox10->currentText(), "Medium");

    // The station routes the camera mount pieces too; the link keeps them.
    SendConfigPacket(station.link().builder, RequestCameraReport());
    ASSERT_TRUE(test::ProcessUntil([&] {
        return station.link().config.Reports({BlockFamily::kCamera, 4}) > 0;
    }));
    const auto pan = station.link().config.Get({BlockFamily::kCamera, 1});
    EXPECT_EQ(std::vector<uint8_t>(pan.begin(), pan.end()),
              (std::vector<uint8_t>{0x18, 0xFC, 0xE8, 0x03, 0x00, 0x00, 0xE8, 0x03}));

    // Closing only hides; the next opening shows the tab last selected.
    window.PageControl1->setCurrentWidget(window.general);
    window.close();
    EXPECT_TRUE(window.isHidden());
    station.main_window().Button16->click();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.PageControl1->currentWidget(), window.general);
    station.main_window().close();
}

}  // namespace
}  // namespace sky::console
