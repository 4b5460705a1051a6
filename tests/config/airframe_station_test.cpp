// The airframe and ATOL tabs inside the station: opening "Autopilot Config"
// fills them from the simulated board, and the airframe "Write" also writes
// the main window's board configuration.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include "apps/skyconsole/station.h"
#include "config/airframe_tab.h"
#include "config/atol_tab.h"
#include "console/board_config_group.h"
#include "tests/skyconsole/sim_station.h"
#include "tests/support/pty_pair.h"

namespace sky::console {
namespace {

TEST(AirframeStation, OpeningFillsTheTabsAndWriteTakesTheBoardConfiguration) {
    QTemporaryDir folder;
    Station station(SimStationServices(folder));
    station.Start();
    ASSERT_TRUE(ConnectToSim(station));

    TForm3& window = station.config_window();
    station.main_window().Button16->click();
    ASSERT_TRUE(test::ProcessUntil([&] {
        return window.airframe->MaskEdit1->text() == "Plane     " &&
               window.atol->ComboBox17->currentIndex() == 0;
    }));
    EXPECT_EQ(window.airframe->StringGrid1->horizontalHeaderItem(0)->text(), "Roll");

    BoardConfigGroup& group = *station.main_window().board_config;
    group.edits[2]->setText("0.75");
    window.airframe->Button16->click();
    group.edits[2]->setText("1");
    group.Button4->click();  // the handshake poll reads the block again
    EXPECT_TRUE(test::ProcessUntil([&] { return group.edits[2]->text() == "0.75"; }));
    station.main_window().close();
}

}  // namespace
}  // namespace sky::console
