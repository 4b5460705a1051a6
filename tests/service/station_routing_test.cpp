// The station hands the board's service messages to its windows: a message
// fed through the station's link reaches the window that shows it.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "apps/skyconsole/station.h"
#include "link/capture_port.h"
#include "link/message_types.h"
#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs a whole station with its outside services replaced. The folder must be declared before the
// station, because the station's initializer calls Services(), which already uses the folder's
// paths.
class StationRoutingTest : public ::testing::Test {
protected:
    StationRoutingTest() : station(Services()) {}

    // No port can be opened or listed and messages are dropped, so the only traffic is what a test
    // feeds. The store and the log go to the temporary folder, which keeps runs apart from each
    // other and from a user's own data.
    StationServices Services() {
        StationServices services;
        services.open_port = [](const QString&) { return nullptr; };
        services.list_ports = [] { return QStringList(); };
        services.show_message = [](const QString&) {};
        services.store_path = folder.File("tq_data");
        services.sim_rx_port = 0;  // any free port: tests run side by side
        services.log_folder = folder.path().string();
        return services;
    }
    template <typename W>
    W* Window(StationWindow id) {
        // The cast gives null when the window under this id is of another type, so a wrong id
        // shows up as a null pointer and not as a bad access.
        return qobject_cast<W*>(station.main_window().windows().Get(id));
    }
    // Goes in at the link as framed bytes, so decoding and routing both take part.
    void Receive(uint8_t type, const Bytes& payload) {
        station.link().Feed(EncodeFrame(type, payload));
    }

    test::TempFolder folder;
    Station station;
};

TEST_F(StationRoutingTest, ServiceMessagesReachTheirWindows) {
    auto* raw = Window<TForm6>(StationWindow::RawSensors);
    auto* debug = Window<TForm8>(StationWindow::Debug);
    auto* settings = Window<TForm9>(StationWindow::DebugSettings);
    auto* osd = Window<TForm11>(StationWindow::OsdCapture);
    // Stops here on a missing or wrongly typed window, since all four pointers are used below.
    ASSERT_TRUE(raw && debug && settings && osd);

    Bytes sample(19, 0);
    sample[0] = block::kRawSensors;
    // Byte 1, the high half, stays 0, so the reading is 100 and its first noise is 100 / 4 = 25.
    sample[2] = 100;  // gyroscope X
    Receive(msg::kConfigBlock, sample);
    EXPECT_TRUE(raw->isVisible());
    EXPECT_EQ(raw->findChild<QLabel*>("Label7")->text(), "100");
    EXPECT_EQ(raw->findChild<QLabel*>("Label10")->text(), "25");

    Receive(msg::kDebugValues, {1, 0x00, 0x00, 0x80, 0x3F});  // a1 = 1.0
    EXPECT_EQ(debug->Memo1->toPlainText(), "a1=1");

    // The first value is 0x41380000, lowest byte first, which is 11.5.
    Receive(msg::kDebugSettings, {0x00, 0x00, 0x38, 0x41, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(settings->Edit1->text(), "11.5");

    // One piece with a single byte after its two leading bytes, then one with none: the title
    // counts 1 byte and reports the failed check.
    Receive(msg::kOsdPiece, {0, 0, 0xAB});
    Receive(msg::kOsdPiece, {0, 0});
    EXPECT_EQ(osd->windowTitle(), "Talvane Q OSD capture: 1 bytes, CRC fail");
    raw->close();
}

// The debug button opens two windows at once, the values and the settings.
TEST_F(StationRoutingTest, TheMainWindowsButtonsOpenTheWindows) {
    station.main_window().BitBtn3->click();
    EXPECT_TRUE(Window<TForm11>(StationWindow::OsdCapture)->isVisible());
    station.main_window().DebugButton->click();
    EXPECT_TRUE(Window<TForm8>(StationWindow::Debug)->isVisible());
    EXPECT_TRUE(Window<TForm9>(StationWindow::DebugSettings)->isVisible());
    for (auto id :
         {StationWindow::OsdCapture, StationWindow::Debug, StationWindow::DebugSettings}) {
        station.main_window().windows().Get(id)->close();
    }
}

}  // namespace
}  // namespace sky::console
