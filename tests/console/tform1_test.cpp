/*
 * Drives the whole console window through its fixture and checks what the user sees. Board
 * messages go in through Receive, clicks and direct calls stand for the user, and the results are
 * read from labels, gauges, palettes, window captions and the frames caught by the port. Some
 * effects show as soon as a message arrives, others only on the one-second step Timer1Timer, so
 * the order of messages and ticks in a test matters. The link's connected flag and the call to
 * ConnectionChanged are separate steps: the flag is what the tick looks at, the call updates the
 * window at once.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>
#include <map>
#include <string>

#include "console/board_config_group.h"
#include "console/firmware_group.h"
#include "console/telemetry_panel.h"
#include "console_fixture.h"
#include "platform/display_theme.h"
#include "platform/gauge_widget.h"
#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

TEST_F(ConsoleTest, StartsWithCaptionAndBoardGroupsHidden) {
    EXPECT_EQ(form.windowTitle(), "Talvane Q Ground Control Station build 98");
    for (const char* name : {"GroupBox1", "GroupBox4", "GroupBox6", "Button16",
                             "LedSequencerButton", "MagBox", "Button6"}) {
        EXPECT_TRUE(Find<QWidget>(name)->isHidden()) << name;
    }
    EXPECT_EQ(Text("Label9"), "-");
    EXPECT_EQ(Find<QGroupBox>("GroupBox2")->title(), "GCS Link");
    // The doubled ampersand is Qt's escape in a title: it is drawn as a single "&", while a single
    // one would mark a shortcut letter.
    EXPECT_EQ(Find<QGroupBox>("GroupBox6")->title(), "Measurements && Modes");
    EXPECT_EQ(Find<QPushButton>("Button21")->toolTip(), "Set che current airspeed to ZERO");
}

// One message and the texts it must leave in the named controls. Controls that are not listed are
// not checked.
struct TextCase {
    uint8_t type;
    Bytes payload;
    std::vector<std::pair<const char*, const char*>> texts;
};

TEST_F(ConsoleTest, MessagesToControlTexts) {
    // The rows run in order on one window, so a row may rely on what an earlier one left. Numbers
    // arrive high byte first: 0x01C7 is 455 tenths, shown as "45.5", and 0xFF9C is -100, shown as
    // "-10" because a zero decimal is dropped. The latitude 0x20CBD287 is 550228615, in units of
    // 1e-7 degree, shown as "55.02286". After a single compass sample the centre equals that
    // sample.
    const TextCase cases[] = {
        {1, {0, 2, 0, 0, 0x17, 0xD4}, {{"Label9", "Talvane Q ver 2.0 build 6100"}}},
        {32,
         {0x01, 0xC7, 0xFF, 0x9C, 0x0E, 0x0F, 0x01, 0x2C},
         {{"Label1", "45.5"}, {"Label2", "-10"}, {"Label3", "359.9"}, {"Label4", "300"}}},
        {33,
         {0x00, 0x2A, 0x00, 0x00, 0x04, 0xD3, 0xF6, 0x00, 0x33, 0x03, 0x05},
         {{"gps_spd", "42"},
          {"alt_asl", "123.5"},
          {"temp_c", "-10"},
          {"air_spd", "51"},
          {"flightmode_t", "Alt hold"}}},
        // Mode 10 has no name: the previous one stays.
        {33, {0, 0, 0, 0, 0, 0, 20, 0, 0, 10, 0}, {{"flightmode_t", "Alt hold"}, {"temp_c", "20"}}},
        {34,
         {255, 7, 12, 0x20, 0xCB, 0xD2, 0x87, 0x2B, 0xC4, 0x33, 0xA4, 0x00, 0x96},
         {{"gpsfix", "No GPS"},
          {"numsats", "7"},
          {"hdop", "12"},
          {"lat_l", "55.02286"},
          {"lon_l", "73.42786"},
          {"alt_g", "150"}}},
        {34, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {{"gpsfix", "No"}}},
        {34, {254, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {{"gpsfix", "OK"}}},
        {35,
         {0x00, 0x64, 0xFF, 0xCE, 0x01, 0x2C},
         {{"magx", "100"}, {"magy", "-50"}, {"magz", "300"}, {"magxc", "100"}, {"magzc", "300"}}},
        {36,
         {0, 126, 0, 15, 0x04, 0xD2, 0, 120, 0, 87},
         {{"Label42", "12.6V"},
          {"Label43", "1.5A"},
          {"Label48", "1234"},
          {"Label49", "12V"},
          {"Label50", "87%"}}},
    };
    for (const TextCase& c : cases) {
        Receive(c.type, c.payload);
        for (auto [name, text] : c.texts) {
            EXPECT_EQ(Text(name), text) << "type " << int(c.type) << " " << name;
        }
    }
}

TEST_F(ConsoleTest, ChannelMessagesMoveTheGauges) {
    Bytes radio, servo;
    // The gauges show the reading minus 3000, held within -1200 and 1200: 3600 gives 600, and 0
    // gives -3000, which is held at -1200. 65535 must end at the top, which it does only when the
    // two bytes are read as unsigned.
    const int values[8] = {1800, 4200, 3000, 3100, 2900, 0, 65535, 3600};
    for (int v : values) {
        for (Bytes* b : {&radio, &servo}) {
            b->push_back(static_cast<uint8_t>(v >> 8));
            b->push_back(static_cast<uint8_t>(v));
        }
    }
    Receive(30, radio);
    Receive(31, servo);
    // Readings beyond the gauge range stay at its ends.
    const int shown[8] = {-1200, 1200, 0, 100, -100, -1200, 1200, 600};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(Find<TGauge>(qPrintable(QString("rci%1").arg(k + 1)))->progress(), shown[k]);
        EXPECT_EQ(Find<TGauge>(qPrintable(QString("rco%1").arg(k + 1)))->progress(), shown[k]);
    }
    // 0x0E0F is 3599: the heading gauge takes tenths of a degree as they come, without the offset
    // of the channels.
    Receive(32, {0, 0, 0, 0, 0x0E, 0x0F, 0, 0});
    EXPECT_EQ(Find<TGauge>("hdg_pie")->progress(), 3599);
}

// The version message is what identifies the board, so it brings up the board's groups. Closing
// the link takes them away again and puts the version label back to "-", so the next board starts
// from the same state.
TEST_F(ConsoleTest, VersionShowsBoardGroupsAndDisconnectHidesThem) {
    Receive(1, {0, 2, 0, 0, 0x17, 0xD4});
    for (const char* name :
         {"GroupBox1", "GroupBox4", "GroupBox6", "Button16", "LedSequencerButton"}) {
        EXPECT_FALSE(Find<QWidget>(name)->isHidden()) << name;
    }
    EXPECT_TRUE(Find<QPushButton>("Button7")->isEnabled());
    form.ConnectionChanged(false);
    EXPECT_TRUE(Find<QWidget>("GroupBox1")->isHidden());
    EXPECT_TRUE(Find<QWidget>("LedSequencerButton")->isHidden());
    EXPECT_FALSE(Find<QPushButton>("Button7")->isEnabled());
    EXPECT_EQ(Text("Label9"), "-");
}

// The same old build is reported twice, as a board may answer more than one request, and the user
// must see one warning only. 0x1388 is 5000, which appears as the last part of "2.0.5000".
TEST_F(ConsoleTest, OutdatedFirmwareWarnsOnceWithItsText) {
    Receive(1, {0, 2, 0, 0, 0x13, 0x88});  // build 5000
    Receive(1, {0, 2, 0, 0, 0x13, 0x88});
    ASSERT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_EQ(dialogs.warnings[0],
              "WARNING!\nThe Q board firmware build 2.0.5000 is outdated!\nSome GCS features "
              "might not work properly.");
}

// The arm state is received first and then shown by the tick, so each change here needs both
// steps. Armed, the menu offers only disarming and the groups are locked; disarmed, it is the
// other way round.
TEST_F(ConsoleTest, ArmStateDecidesWhatIsOffered) {
    auto* arm = Find<QAction>("ARM1");
    auto* disarm = Find<QAction>("DISARM1");
    Receive(3, {1});
    form.Timer1Timer();
    EXPECT_EQ(Text("Label37"), "ARMED");
    // Red, made dark enough to read on the window.
    const QColor red = ReadableOn(QColor(Qt::red), form.palette().color(QPalette::Window));
    EXPECT_EQ(Find<QLabel>("Label37")->palette().color(QPalette::WindowText), red);
    // Hue 0 is red. Black and grey have hue -1 in Qt, so this fails if darkening took the colour
    // away altogether.
    EXPECT_EQ(red.hue(), 0);
    EXPECT_FALSE(arm->isEnabled());
    EXPECT_TRUE(disarm->isEnabled());
    for (const char* group :
         {"GroupBox1", "GroupBox3", "GroupBox5", "Button7", "CheckBox5", "Button6"}) {
        EXPECT_FALSE(Find<QWidget>(group)->isEnabled()) << group;
    }
    Receive(3, {0});
    form.Timer1Timer();
    EXPECT_EQ(Text("Label37"), "DISRM");
    EXPECT_TRUE(arm->isEnabled());
    EXPECT_FALSE(disarm->isEnabled());
    for (const char* group :
         {"GroupBox1", "GroupBox3", "GroupBox5", "Button7", "CheckBox5", "Button6"}) {
        EXPECT_TRUE(Find<QWidget>(group)->isEnabled()) << group;
    }
    // "FW update" only while the port is open.
    link.flags.connected = false;
    // ConnectionChanged is not called here: the tick alone must notice the closed port.
    form.Timer1Timer();
    EXPECT_FALSE(Find<QPushButton>("Button7")->isEnabled());
}

// With the port closed the arm state is only the last one heard: it is shown
// greyed as such, and the groups that only the armed board locked can be used
// again. The label keeps its place and size.
TEST_F(ConsoleTest, WithoutALinkTheArmStateIsTheLastHeardAndLocksNothing) {
    auto* label = Find<ClickableLabel>("Label37");
    form.show();
    // The label lies inside nested widgets, so its place is taken in window coordinates. That also
    // catches a move of any group around it.
    const QRect place(label->mapTo(&form, QPoint(0, 0)), label->size());
    const QSize window = form.size();
    const QColor red = ReadableOn(QColor(Qt::red), form.palette().color(QPalette::Window));

    Receive(3, {1});
    form.Timer1Timer();
    ASSERT_EQ(Text("Label37"), "ARMED");
    link.flags.connected = false;
    form.ConnectionChanged(false);  // shown at once, not on the next second
    EXPECT_TRUE(Text("Label37").startsWith("ARMED<br>")) << Text("Label37").toStdString();
    EXPECT_TRUE(Text("Label37").contains("(no link)"));
    EXPECT_NE(label->palette().color(QPalette::WindowText), red);
    EXPECT_FALSE(label->toolTip().isEmpty());
    for (const char* group : {"GroupBox1", "GroupBox3", "GroupBox5", "CheckBox5", "Button6"}) {
        EXPECT_TRUE(Find<QWidget>(group)->isEnabled()) << group;
    }
    EXPECT_FALSE(Find<QPushButton>("Button7")->isEnabled());  // nothing to update
    form.Timer1Timer();
    EXPECT_TRUE(Text("Label37").contains("(no link)"));
    EXPECT_TRUE(Find<QWidget>("GroupBox3")->isEnabled());
    // All four texts must fit the size the label already has, since a larger size hint could push
    // the layout apart. The texts are set directly on the label; the reconnect below replaces
    // them.
    for (bool armed : {false, true}) {
        for (bool linked : {false, true}) {
            label->setText(TelemetryPanel::ArmStateText(armed, linked));
            const QSize needed = label->sizeHint();
            EXPECT_LE(needed.width(), label->width()) << armed << linked;
            EXPECT_LE(needed.height(), label->height()) << armed << linked;
        }
    }
    // A new text only posts a layout request. Without handling the events first, the comparison
    // would see the old geometry and prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(QRect(label->mapTo(&form, QPoint(0, 0)), label->size()), place);
    EXPECT_EQ(form.size(), window);

    // Connected again: the last state heard locks until the board says otherwise.
    link.flags.connected = true;
    // No tick follows, so the red label and the locked groups must come from this call itself.
    form.ConnectionChanged(true);
    EXPECT_EQ(Text("Label37"), "ARMED");
    EXPECT_EQ(label->palette().color(QPalette::WindowText), red);
    EXPECT_FALSE(Find<QWidget>("GroupBox3")->isEnabled());
    EXPECT_FALSE(Find<QWidget>("GroupBox5")->isEnabled());
}

// A board gone silent leaves its last values on show: greyed, with their
// age on the horizon and under the arm state, until frames come again.
TEST_F(ConsoleTest, ValuesOfASilentBoardAreGreyedWithTheirAge) {
    form.show();
    auto* horizon = form.findChild<HorizonView*>("horizon");
    ASSERT_NE(horizon, nullptr);
    // A sample from different groups: number labels, the flight mode text, the heading gauge and
    // channel gauges. Greying must reach them all, even those whose message never arrived in this
    // test.
    const char* values[] = {"Label1", "Label4", "lat_l", "alt_asl", "Label42", "flightmode_t",
                            "hdg_pie", "rci1", "rco8"};
    auto colour = [&](const char* name) {
        return Find<QWidget>(name)->palette().color(QPalette::WindowText);
    };
    // Taken from the application, not from the form, so the expected colours do not depend on what
    // the window did to its own palette.
    const QColor normal = QApplication::palette(&form).color(QPalette::WindowText);
    const QColor grey = QApplication::palette(&form).color(QPalette::Disabled, QPalette::WindowText);
    // If a theme drew both alike, the colour checks below would pass without showing anything.
    ASSERT_NE(normal, grey);

    Receive(3, {1});
    Receive(32, {0, 0x10, 0, 0x20, 0, 0x30, 0, 0});
    // The first tick sees new frames and sets the age to 0. The next two make it 1 and 2 seconds,
    // still current on an open link, and the one after them reaches the limit of 3.
    form.Timer1Timer();
    for (int second = 1; second <= 2; ++second) {
        form.Timer1Timer();
        EXPECT_EQ(horizon->stale_text(), "") << second;
        EXPECT_EQ(Text("Label37"), "ARMED") << second;
    }
    form.Timer1Timer();
    EXPECT_EQ(horizon->stale_text(), "no data 3 s");
    EXPECT_TRUE(Text("Label37").startsWith("ARMED<br>")) << Text("Label37").toStdString();
    EXPECT_TRUE(Text("Label37").contains("(no data 3 s)")) << Text("Label37").toStdString();
    // 0x0010 is 16 tenths.
    EXPECT_EQ(Text("Label1"), "1.6");  // the last value stays
    for (const char* name : values) EXPECT_EQ(colour(name), grey) << name;
    EXPECT_EQ(colour("Label37"), grey);
    // The link is open and the board said it is armed: still locked.
    EXPECT_FALSE(Find<QWidget>("GroupBox3")->isEnabled());
    auto* label = Find<ClickableLabel>("Label37");
    // 119 minutes is the highest count before the text changes to hours, which makes it a wide
    // case for the label. The text is set by hand, and the tick after the next message must put
    // the real one back.
    label->setText(TelemetryPanel::ArmStateText(true, true, "no data 119 min"));
    EXPECT_LE(label->sizeHint().width(), label->width());
    EXPECT_LE(label->sizeHint().height(), label->height());

    // One attitude message is enough to make every value current again, the position and the
    // battery included: the age belongs to the link as a whole, not to each value.
    Receive(32, {0, 0x10, 0, 0x20, 0, 0x30, 0, 0});
    form.Timer1Timer();
    EXPECT_EQ(horizon->stale_text(), "");
    EXPECT_EQ(Text("Label37"), "ARMED");
    for (const char* name : values) EXPECT_EQ(colour(name), normal) << name;

    // Closed: the values are old from the next second on.
    link.flags.connected = false;
    form.ConnectionChanged(false);
    // The last frames came just before the previous tick, so this is second 1, which is enough on
    // a closed link.
    form.Timer1Timer();
    EXPECT_EQ(horizon->stale_text(), "no data 1 s");
    EXPECT_EQ(colour("lat_l"), grey);
}

// A log recorded after connecting holds no version message: the groups
// show as soon as their values arrive.
TEST_F(ConsoleTest, NavigationAndMeasurementsShowWhenTheirValuesArrive) {
    link.flags.connected = false;
    form.ConnectionChanged(false);
    ASSERT_TRUE(Find<QWidget>("GroupBox4")->isHidden());
    ASSERT_TRUE(Find<QWidget>("GroupBox6")->isHidden());
    Receive(34, std::vector<uint8_t>(13, 0));
    EXPECT_FALSE(Find<QWidget>("GroupBox4")->isHidden());
    EXPECT_TRUE(Find<QWidget>("GroupBox6")->isHidden());
    Receive(36, std::vector<uint8_t>(10, 0));
    EXPECT_FALSE(Find<QWidget>("GroupBox6")->isHidden());
    // Hides the groups again, so that message 33 is seen to bring up the navigation group without
    // help from message 34.
    form.ConnectionChanged(false);
    Receive(33, std::vector<uint8_t>(11, 0));
    EXPECT_FALSE(Find<QWidget>("GroupBox4")->isHidden());
    // The board's own groups still wait for its version.
    EXPECT_TRUE(Find<QWidget>("GroupBox1")->isHidden());
}

TEST_F(ConsoleTest, BoardConfigurationMessageFillsTheGroup) {
    // 0x09 has bits 0 and 3 set, which tick CheckBox1 and CheckBox3 and leave CheckBox2 clear. The
    // other five bytes are hundredths: 150 becomes "1.5" and 100 becomes "1". Values such as 0.29
    // and 0.57 have no exact binary form, so the text must be rounded to come out this short.
    Receive(24, {0x09, 150, 29, 100, 1, 57});
    EXPECT_TRUE(Find<QCheckBox>("CheckBox1")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("CheckBox2")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("CheckBox3")->isChecked());
    const char* edits[] = {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5"};
    const char* texts[] = {"1.5", "0.29", "1", "0.01", "0.57"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Find<QLineEdit>(edits[i])->text(), texts[i]);
}

// A model name as the messages carry it: ten bytes, filled up with zeros. A longer text is cut,
// and one of exactly ten characters has no closing zero.
Bytes Name(const char* text) {
    Bytes b(10, 0);
    for (size_t i = 0; i < 10 && text[i]; ++i) b[i] = static_cast<uint8_t>(text[i]);
    return b;
}

TEST_F(ConsoleTest, ModelMessagesFillTheSelector) {
    auto* models = Find<QComboBox>("ComboBox2");
    EXPECT_EQ(models->itemText(5), "Model #6");
    EXPECT_EQ(Text("currentmdl"), "-----------");
    // Selected before the names arrive, because refilling a selector can easily lose its current
    // entry.
    models->setCurrentIndex(4);
    Bytes names;
    for (const char* n : {"Quad", "Hexa", "Wing", "Plane", "Heli", "Spare"}) {
        Bytes b = Name(n);
        names.insert(names.end(), b.begin(), b.end());
    }
    Receive(42, names);
    EXPECT_EQ(models->itemText(0), "Quad");
    EXPECT_EQ(models->itemText(5), "Spare");
    EXPECT_EQ(models->currentIndex(), 4);  // the selection survives

    // The message counts models from 0 and the label from 1, so index 2 is shown as "#3". It also
    // renames the entry and selects it.
    Bytes current = {2};
    Bytes name = Name("Wing 2");
    current.insert(current.end(), name.begin(), name.end());
    Receive(40, current);
    EXPECT_EQ(Text("currentmdl"), "#3 Wing 2");
    EXPECT_EQ(models->itemText(2), "Wing 2");
    EXPECT_EQ(models->currentIndex(), 2);

    current[0] = 7;  // beyond the selector: only the label changes
    Receive(40, current);
    EXPECT_EQ(Text("currentmdl"), "#8 Wing 2");
    EXPECT_EQ(models->currentIndex(), 2);
}

TEST_F(ConsoleTest, CompassGroupAppearsWithSamplesAndGoesWithSave) {
    auto* box = Find<QWidget>("MagBox");
    Receive(35, {0x00, 0x64, 0xFF, 0xCE, 0x01, 0x2C});
    EXPECT_FALSE(box->isHidden());
    Receive(35, {0xFF, 0x9C, 0x00, 0x32, 0x00, 0x64});  // (-100, 50, 100)
    EXPECT_EQ(Text("magxc"), "0");
    // Empties the port, so the comparison after the click sees only what Save sends.
    port.Take();
    Find<QPushButton>("Button10")->click();
    EXPECT_TRUE(box->isHidden());
    // 22, 0, centres (0, 0, 200), scales (3000, 6000, 3000).
    EXPECT_EQ(port.Take(),
              EncodeFrame(22, {0, 0, 0, 0, 0, 0, 200, 0x0B, 0xB8, 0x17, 0x70, 0x0B, 0xB8}));
    // Samples still streaming right after Save do not bring it back...
    Receive(35, {0x00, 0x64, 0xFF, 0xCE, 0x01, 0x2C});
    // Samples came during this second, so the old run is not over yet. Only the next tick, with no
    // sample since this one, ends it.
    form.Timer1Timer();
    EXPECT_TRUE(box->isHidden());
    // ...a new run after a quiet second does.
    form.Timer1Timer();
    Receive(35, {0x00, 0x64, 0xFF, 0xCE, 0x01, 0x2C});
    EXPECT_FALSE(box->isHidden());
}

// A button and the captions of all windows that must be visible after its click. Two of the
// buttons open a pair.
struct WindowCase {
    const char* button;
    std::vector<const char*> shown;  // captions, the front one last
};

TEST_F(ConsoleTest, WindowButtonsOpenTheirWindows) {
    const WindowCase cases[] = {
        {"MissionButton", {"Talvane Q Mission Control"}},
        {"Button16", {"Autopilot Config"}},
        {"LedSequencerButton", {"LED Sequencer Setup"}},
        {"RecorderButton", {"Flight Data Recorder"}},
        {"DebugButton", {"Debug", "Debug Settings"}},
        {"BitBtn3", {"Talvane Q OSD capture"}},
        {"TerminalButton", {"CLI Codepad", "Q Terminal #1"}},
    };
    for (const WindowCase& c : cases) {
        // Windows left open by the previous case would be counted in this one. The search returns
        // ordinary controls as well, hence the test for isWindow.
        for (QWidget* w : form.findChildren<QWidget*>()) {
            if (w->isWindow()) w->hide();
        }
        Find<QPushButton>(c.button)->click();
        QStringList visible;
        for (QWidget* w : form.findChildren<QWidget*>()) {
            if (w->isWindow() && w->isVisible()) visible << w->windowTitle();
        }
        QStringList expected;
        for (const char* caption : c.shown) expected << caption;
        // The search follows the tree of children, not the order of opening, so both lists are
        // sorted and compared as sets.
        visible.sort();
        expected.sort();
        EXPECT_EQ(visible, expected) << c.button;
    }
    EXPECT_EQ(form.windows().Get(StationWindow::LedSequencer)->windowModality(),
              Qt::ApplicationModal);
}

TEST_F(ConsoleTest, ReplacedWindowRunsItsOpeningStep) {
    int openings = 0;
    auto* mission = new QWidget(&form, Qt::Window);
    form.windows().Replace(StationWindow::MissionControl, mission, [&] { ++openings; });
    Find<QPushButton>("MissionButton")->click();
    // Read after the click, so installing the window and opening it must together run the step
    // exactly once.
    EXPECT_EQ(openings, 1);
    EXPECT_TRUE(mission->isVisible());
    EXPECT_EQ(form.findChild<QWidget*>("TForm2"), nullptr);  // the placeholder is gone
}

// Where every named control of the window sits, in window coordinates.
std::map<std::string, QRect> Placements(QWidget& window) {
    // A change travels up one layout per round of posted events.
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    // Controls without a name could not be matched between two calls, and separate windows have no
    // place inside this one, so both are skipped. Of controls that share a name, the last one
    // found stays in the map.
    std::map<std::string, QRect> placed;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->isWindow()) continue;
        placed[w->objectName().toStdString()] = QRect(w->mapTo(&window, QPoint()), w->size());
    }
    return placed;
}

// The status texts beside "FW update" may be far wider than their column.
TEST_F(ConsoleTest, LongFirmwareTextsLeaveTheWindowLayoutAlone) {
    // The board's groups must be on show before the first measurement, otherwise their appearance
    // would count as a move.
    Receive(1, {0, 2, 0, 0, 0x17, 0xD4});
    form.show();
    const std::map<std::string, QRect> before = Placements(form);
    ASSERT_TRUE(before.count("Button7") && before.count("Button16"));

    // An update starts: the image label names its size and hash.
    sky::test::TempFolder folder;
    // 10000 data bytes and one check byte. The check starts at 0xAA and takes in each data byte by
    // XOR; the loop stops one short of the end to leave room for it. The data repeats every 256
    // bytes, as the index is cut to eight bits.
    std::vector<uint8_t> image(10001);
    uint8_t check = 0xAA;
    for (size_t i = 0; i + 1 < image.size(); ++i) check ^= image[i] = uint8_t(i);
    image.back() = check;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the update reads it.
    std::ofstream(folder.File("fw.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    form.firmware->SetDownloader({}, folder.File("fw.bin"), folder.File("fw.download"));
    form.local_upd->setChecked(true);
    form.firmware->Button7Click();
    ASSERT_TRUE(form.firmware->fw_image->text().startsWith("Image 10001 bytes, SHA-256 "));
    Receive(60, {});  // refused: the update ends
    // Any status, however long (the simulator's inputs share the label).
    form.Label18->setText(QString("0.5;-0.25;").repeated(12));

    const std::map<std::string, QRect> after = Placements(form);
    // Collects the names of all controls that moved or changed size, so a failure lists them
    // together. A control that has vanished makes at() throw, which fails the test too.
    std::string moved;
    for (const auto& [name, place] : before) {
        if (after.at(name) != place) moved += name + " ";
    }
    EXPECT_EQ(moved, "");
}

}  // namespace
}  // namespace sky::console
