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
#include "boardsim/sim_port.h"
#include "config/airframe_tab.h"
#include "config/atol_tab.h"
#include "console/board_config_group.h"
#include "platform/port_discovery.h"
#include "tests/support/pty_pair.h"

namespace sky::console {
namespace {

TEST(AirframeStation, OpeningFillsTheTabsAndWriteTakesTheBoardConfiguration) {
    QTemporaryDir folder;
    StationServices services;
    services.open_port = [](const QString& name) -> std::unique_ptr<LinkPort> {
        if (name != kSimPortName) return nullptr;
        return std::make_unique<SimPort>();
    };
    services.list_ports = [] { return QStringList{kSimPortName}; };
    services.show_message = [](const QString&) {};
    services.store_path = folder.filePath("tq_data").toStdString();
    services.sim_rx_port = 0;  // any free port: tests run side by side
    services.log_folder = folder.path().toStdString();
    services.image_folder = QString::fromUtf8(qgetenv("TEST_SOURCE_DIR")) + "/img";
    Station station(std::move(services));
    station.Start();
    station.link_group().Button1->click();
    ASSERT_TRUE(test::ProcessUntil([&] { return station.link().flags.version_ok; }));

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
