// The station's LED sequencer as a user reaches it: the main window's button
// opens the window modally with a Read, and the simulated board's program
// arrives in its lists through the link.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include "apps/skyconsole/station.h"
#include "service/led_window.h"
#include "tests/skyconsole/sim_station.h"
#include "tests/support/pty_pair.h"

namespace sky::console {
namespace {

TEST(LedStation, ButtonOpensTheWindowWithTheBoardsProgram) {
    QTemporaryDir folder;
    Station station(SimStationServices(folder));
    station.Start();
    ASSERT_TRUE(ConnectToSim(station));

    auto* window =
        static_cast<TForm5*>(station.main_window().windows().Get(StationWindow::LedSequencer));
    ASSERT_EQ(window->objectName(), "TForm5");
    EXPECT_TRUE(window->isHidden());
    station.main_window().LedSequencerButton->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    // The board's own program: LED 1 for 0.1 s, then all off for 0.9 s.
    ASSERT_TRUE(test::ProcessUntil([&] { return window->ListBox[0]->count() == 2; }));
    EXPECT_EQ(window->ListBox[0]->item(0)->text(), "LED1 for 0.10sec");
    EXPECT_EQ(window->ListBox[0]->item(1)->text(), "All off for 0.90sec");
    EXPECT_EQ(window->program().length(), 19);
    station.main_window().close();
}

}  // namespace
}  // namespace sky::console
