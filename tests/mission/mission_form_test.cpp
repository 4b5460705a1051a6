/*
 * Exercises the mission window without a user, a real board or modal dialogs. Button handlers are
 * called directly or clicked, dialogs are replaced by callbacks that record their text and return
 * a preset answer, and the window's timer is stopped in the fixtures so that a test decides when a
 * tick happens. Outgoing frames go from the window through the link's builder to a scripted or
 * simulated board; answers are fed back into the link, whose events hand mission items to the
 * window. The pseudo-terminal tests use a real serial port class for the NMEA output instead.
 */
#include "mission/mission_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTimer>
#include <filesystem>

#include "boardsim/sim_port.h"
#include "link/capture_port.h"
#include "mission/mission_file.h"
#include "mission/mission_text.h"
#include "mission/mission_walk.h"
#include "platform/elided_label.h"
#include "platform/serial_port.h"
#include "scripted_board.h"
#include "tests/mission/map_tiles_fixture.h"
#include "tests/mission/mission_form_driver.h"
#include "tests/support/elevation_tiles.h"
#include "tests/support/memory_settings.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

using test::MemorySettings;

// An output port that keeps what is written to it.
class MemoryPort : public LinkPort {
public:
    // The sink belongs to the test and must outlive the port. It is kept outside so that the bytes
    // can still be checked after the window has dropped the port.
    explicit MemoryPort(std::string* sink, bool opens) : sink_(sink), opens_(opens) {}
    // A refused open leaves open_ false and reports the text that the window is expected to pass
    // on to its error box.
    bool Open(QString* error) override {
        if (!opens_ && error) *error = "Cannot open the port";
        open_ = opens_;
        return open_;
    }
    void Close() override { open_ = false; }
    void Purge() override {}
    int64_t BytesAvailable() const override { return 0; }
    int64_t Read(uint8_t*, int64_t) override { return 0; }
    bool IsOpen() const override { return open_; }
    // Records even while closed, so a sentence the window sends after Stop would show up in the
    // sink instead of being hidden here.
    void Write(std::span<const uint8_t> b) override { sink_->append(b.begin(), b.end()); }

private:
    std::string* sink_;
    bool opens_;
    bool open_ = false;
};

// Window over a scripted board that answers only when a test takes its output and feeds it to the
// link. The window is declared after the link, settings and map tiles it works on, so it is
// destroyed before them. The tests change link.telemetry, settings and the answers after
// construction, and the window sees those changes at its next handler call.
class MissionFormTest : public ::testing::Test, protected test::MissionFormDriver {
protected:
    MissionFormTest() {
        link.builder.SetPort(&board);
        // No port is opened on the link itself, so the connected state is set by hand.
        link.flags.connected = true;
        TMissionDialogs dialogs;
        // Load and Save share one path, so a test can save, change the list and load the same file
        // back without touching the dialogs.
        dialogs.open_mission_path = [this] { return path; };
        dialogs.save_mission_path = [this] { return path; };
        // Counted apart from the terrain question, so a test can tell which of the two was asked.
        dialogs.confirm_low_altitude = [this] {
            ++questions;
            return answer_ok;
        };
        dialogs.confirm_terrain = [this](const QString& t) {
            terrain_questions << t;
            return answer_ok;
        };
        dialogs.choose_elevation_folder = [this] { return elevation_folder; };
        dialogs.show_error = [this](const QString& t) { errors << t; };
        dialogs.show_message = [this](const QString& t) { messages << t; };
        // The two clocks are separate: the fixed UTC time goes into the NMEA sentence as
        // 120304.00, while now times the transfer and moves only when a test advances it.
        form = std::make_unique<TForm2>(
            link, settings, map_tiles.Tiles(),
            [this](const QString& device) {
                devices << device;
                return std::make_unique<MemoryPort>(&nmea_bytes, port_opens);
            },
            [] {
                return QStringList{"/dev/ttyUSB0", "SIM"};
            },
            dialogs, [] { return TUtcTime{2012, 3, 5, 12, 3, 4}; }, [this] { return now; });
        form->timer().stop();  // ticks are driven by hand, and the transfer's clock with them
    }

    TForm2& Form() override { return *form; }

    TLink link;
    test::ScriptedBoard board;
    // While this stays at 0 no transfer wait can run out, so retries appear only in tests that
    // advance it.
    uint64_t now = 0;
    MemorySettings settings;
    test::MapTilesFixture map_tiles;  // its store stays closed: no tile is cached
    std::unique_ptr<TForm2> form;
    QString path;
    // False stands for Cancel. With this default, a write that starts also proves that no question
    // was asked.
    bool answer_ok = false;
    int questions = 0;
    QStringList terrain_questions;
    QString elevation_folder;
    QStringList errors, messages, devices;
    std::string nmea_bytes;
    bool port_opens = true;
};

TEST(MissionFormPty, SentencesOnAPseudoTerminalAreValidRmc) {
    test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    TLink link;
    MemorySettings settings;
    test::MapTilesFixture map_tiles;
    TMissionDialogs quiet;
    quiet.show_error = quiet.show_message = [](const QString&) {};
    TForm2 form(
        link, settings, map_tiles.Tiles(),
        [](const QString& device) { return std::make_unique<SerialPort>(device, kNmeaLine); },
        [&pty] { return QStringList{pty.path()}; }, quiet);
    form.findChild<QPushButton*>("Button10")->click();
    // Covers both hemispheres in each axis. 0.999999 degrees is 59.99994 minutes, which rounds up
    // to 60.000 at the three decimals of the sentence; -179.9 needs all three degree digits.
    const float positions[][2] = {{55.0228667f, 73.42785f}, {-33.5f, -7.25f}, {0.999999f, -179.9f}};
    for (const auto& p : positions) {
        link.telemetry.lat = p[0];
        link.telemetry.lon = p[1];
        link.telemetry.fix_valid = true;
        link.telemetry.spd_g = 36;
        form.OnGpsMessage();
    }
    // The port sends from the event loop; a read may return the lines in pieces.
    std::string received;
    // Runs the event loop until three line ends have come in. Counting them in the gathered text,
    // not per read, also handles a CR and LF that arrive in separate pieces.
    ASSERT_TRUE(test::ProcessUntil([&] {
        const std::vector<uint8_t> more = pty.BoardRead();
        received.append(more.begin(), more.end());
        return QString::fromStdString(received).count("\r\n") >= 3;
    })) << received;

    // Anchored at both ends, so stray bytes before or after a sentence fail the match. The single
    // capture is the checksum's two hex digits.
    const QRegularExpression rmc(
        "^\\$GPRMC,\\d{6}\\.00,[AV],\\d{4}\\.\\d{3},[NS],\\d{5}\\.\\d{3},[EW],\\d+\\.\\d,"
        "\\d+\\.\\d,\\d{6},0\\.0,W,A,S\\*([0-9A-F]{2})$");
    QStringList lines = QString::fromStdString(received).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << received;
    for (const QString& line : lines) {
        auto match = rmc.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        // The checksum is the XOR of the characters between "$" and "*", both left out: with "*"
        // at index k, mid takes the k - 1 characters from index 1.
        uint8_t sum = 0;
        for (QChar c : line.mid(1, line.indexOf('*') - 1))
            sum ^= static_cast<uint8_t>(c.toLatin1());
        EXPECT_EQ(match.captured(1).toInt(nullptr, 16), sum) << line.toStdString();
        // The split removed CR and LF, which count towards the limit, hence the 2.
        EXPECT_LE(line.size() + 2, 82);  // the longest sentence NMEA 0183 allows
    }
}

TEST(MissionFormPty, UnpluggedNmeaPortSaysTheDeviceWent) {
    test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    TLink link;
    MemorySettings settings;
    test::MapTilesFixture map_tiles;
    // Declared before the window, whose error callback refers to it, so it is destroyed after the
    // window.
    QStringList errors;
    TMissionDialogs dialogs;
    dialogs.show_message = [](const QString&) {};
    dialogs.show_error = [&errors](const QString& text) { errors << text; };
    TForm2 form(
        link, settings, map_tiles.Tiles(),
        [](const QString& device) { return std::make_unique<SerialPort>(device, kNmeaLine); },
        [&pty] { return QStringList{pty.path()}; }, dialogs);
    form.findChild<QPushButton*>("Button10")->click();
    ASSERT_TRUE(form.findChild<QPushButton*>("Button11")->isEnabled());
    // Closing the board's end is what an unplugged device looks like to the port. The window
    // learns of it from the event loop, so the error is awaited, not checked at once.
    pty.CloseBoard();
    ASSERT_TRUE(test::ProcessUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors[0].toStdString(),
              "The port " + pty.path().toStdString() +
                  " stopped working: the device was unplugged or switched off");
    // The window has gone back to the stopped state by itself: Start is available again without a
    // click on Stop.
    EXPECT_TRUE(form.findChild<QPushButton*>("Button10")->isEnabled());
}

TEST_F(MissionFormTest, NewWindow) {
    EXPECT_EQ(form->windowTitle(), "Talvane Q Mission Control");
    // An empty mission still has one line, the end marker, and the summary does not count it as a
    // point. That is why later tests expect a count of 1 for an empty list.
    EXPECT_EQ(ListTexts(), QStringList{"1. ==END== (return home)"});
    EXPECT_EQ(Find<QLabel>("Label8")->text(),
              "Total points:0 Distance:0m (from the map's saved home)");
    EXPECT_EQ(Find<QComboBox>("ComboBox1")->count(), 10);
    EXPECT_TRUE(Find<QComboBox>("ComboBox1")->isEditable());
    EXPECT_EQ(form->mission().edited.command, 0);
    // Ties the numbered control names to their captions; the tests below press the buttons by
    // number, for example Button3 for "Above" and Button8 for "Write".
    struct Control {
        const char* name;
        const char* text;
        const char* hint;
    };
    const Control buttons[] = {
        {"Button2", "MOD", "Modify selected line"},
        {"Button3", "Above", "Add this line above selected"},
        {"Button4", "Below", "Add this line below selected"},
        {"Button5", "Del", "Delete selected line"},
        {"Button6", "Load...", "Load from file"},
        {"Button7", "Save...", "Save to file"},
        {"Button8", "Write", "Upload the mission to the board"},
        {"Button9", "Read", "Read the mission data from the board"},
        {"Button10", "Start", ""},
        {"Button11", "Stop", ""},
        {"Button12", "Set Map Home", ""},
        {"Button13", "Goto Home", ""},
    };
    for (const auto& c : buttons) {
        auto* b = Find<QPushButton>(c.name);
        EXPECT_EQ(b->text(), c.text);
        EXPECT_EQ(b->toolTip(), c.hint);
    }
    // No NMEA port is open yet, so there is nothing to stop.
    EXPECT_FALSE(Find<QPushButton>("Button11")->isEnabled());
    EXPECT_EQ(Find<QCheckBox>("CheckBox1")->toolTip(), "Centered Vehicle");
    EXPECT_EQ(Find<QLineEdit>("p3t")->toolTip(), "P3");
    EXPECT_EQ(Find<QSlider>("TrackBar1")->value(), 18);
    EXPECT_EQ(Find<QWidget>("Image1")->size(), QSize(512, 512));
    // The first entry of the list the port callback returned is preselected.
    EXPECT_EQ(Find<QComboBox>("ComboBox2")->currentText(), "/dev/ttyUSB0");
    // Until the saved home is loaded at first show, the map opens on its own default.
    EXPECT_EQ(form->map_view().centre(), (TLatLon{55.022862, 73.427853}));
}

TEST_F(MissionFormTest, RepeatLineAboveTheEndMarker) {
    // The empty second text fills p2t, which this command hides; it only keeps "3" lined up with
    // p3t.
    Choose(9, {"2", "", "3"});
    // Asked relative to the window because the window is not shown: plain isVisible() would be
    // false for both fields.
    EXPECT_FALSE(Find<QLineEdit>("p2t")->isVisibleTo(form.get()));
    EXPECT_TRUE(Find<QLineEdit>("p3t")->isVisibleTo(form.get()));
    form->Button3Click();
    EXPECT_EQ(ListTexts(),
              (QStringList{"1. repeat from #2 for 3 times", "2. ==END== (return home)"}));
    // Lines are numbered from 1 on screen and from 0 in the item, so the entered 2 is stored as 1.
    EXPECT_EQ(form->mission().items[0].jump_line, 1);
}

TEST_F(MissionFormTest, ConversionErrorLeavesTheListUnchanged) {
    // The first field is valid and the second is not, so this also shows that a half-converted
    // line is not inserted.
    Choose(0, {"55.1", "abc", "10"});
    form->Button3Click();
    EXPECT_EQ(errors, QStringList{"'abc' is not a valid floating point value"});
    EXPECT_EQ(form->mission().count, 1);
}

TEST_F(MissionFormTest, SaveAndLoadThroughTheDialogs) {
    test::TempFolder dir;
    path = QString::fromStdString(dir.File("a.mission"));
    Choose(0, {"55.5", "73.25", "40"});
    form->Button3Click();
    Choose(5, {});
    form->Button4Click();
    QStringList saved = ListTexts();
    form->Button7Click();
    // Two entered lines and the end marker: 3 * 16 = 48 bytes.
    EXPECT_EQ(std::filesystem::file_size(path.toStdString()), 48u);
    // Empties the list before loading, so the comparison with the saved texts cannot pass on
    // leftovers. Deleting twice from the top removes both lines, and the end marker remains.
    form->ListBox1Click(0);
    form->Button5Click();
    form->Button5Click();
    EXPECT_EQ(form->mission().count, 1);
    form->Button6Click();
    EXPECT_EQ(ListTexts(), saved);
    // The editor is refilled from the loaded first line, with six decimals instead of the typed
    // "55.5".
    EXPECT_EQ(Find<QLineEdit>("p1t")->text(), "55.500000");
    // A failed load gives one error and must leave the mission already in the window as it was.
    path = QString::fromStdString(dir.File("missing.mission"));
    form->Button6Click();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(ListTexts(), saved);
}

TEST_F(MissionFormTest, LowAltitudeCancelSendsNothing) {
    // 15 m is low enough to raise the altitude question; the lines at 40 m and 50 m in other tests
    // are not.
    Choose(0, {"55.5", "73.25", "15"});
    form->Button3Click();
    form->Button8Click();
    EXPECT_EQ(questions, 1);
    // Frames leave on timer ticks, not on the click, so without this tick the empty frame list
    // would prove nothing.
    form->Timer1Timer();
    EXPECT_TRUE(board.frames.empty());
    EXPECT_TRUE(Find<QPushButton>("Button8")->isEnabled());
}

TEST_F(MissionFormTest, WithoutAnElevationFolderNothingChanges) {
    form->LoadTerrainSettings();
    EXPECT_EQ(settings.texts["Elevation folder"], "");
    // Loading writes the default limit of 30 m into the settings, where it can be changed.
    EXPECT_EQ(settings.ints["Terrain clearance"], 30);
    Choose(0, {"55.5", "73.25", "40"});
    form->Button3Click();
    // Without elevation data there are no flags at all, as opposed to one false flag per line when
    // the terrain was checked and found clear.
    EXPECT_TRUE(form->map().low_legs().empty());
    EXPECT_TRUE(Find<QLabel>("TerrainStatus")->text().isEmpty());
    form->Button8Click();
    EXPECT_TRUE(terrain_questions.isEmpty());
    // The answer is preset to Cancel, so a write under way shows that neither question stood in
    // its path.
    EXPECT_FALSE(Find<QPushButton>("Button8")->isEnabled());  // writing
}

// The hill case: line 2 crosses a 300 m plateau 10 m over it.
class MissionFormHillTest : public MissionFormTest {
protected:
    // Coordinates are in units of 1e-7 degree: 555000000 is 55.5. The route runs from home at 73.2
    // E to 73.3, then across the hill to 73.8, then north to 55.8. Lines are 210 m above home;
    // passing 10 m over the 300 m plateau means 310 m, so the ground at home counts as 100 m.
    MissionFormHillTest() {
        test::WriteBytes(dir.File("N55E073.hgt"), test::HillTileBytes());
        link.telemetry.home_lat = 55.5;
        link.telemetry.home_lon = 73.2;
        const std::vector<TMissionItem> hill = {
            {.command = mission::kGotoNavpoint, .p1 = 555000000, .p2 = 733000000, .p3 = 210},
            {.command = mission::kGotoNavpoint, .p1 = 555000000, .p2 = 738000000, .p3 = 210},
            {.command = mission::kGotoNavpoint, .p1 = 558000000, .p2 = 738000000, .p3 = 210},
            mission::EndMarker(),
        };
        path = QString::fromStdString(dir.File("hill.mission"));
        // A non-fatal check, since GoogleTest's fatal ASSERT macros return from the function and
        // cannot be used in a constructor.
        EXPECT_FALSE(SaveMissionFile(path.toStdString(), hill).has_value());
    }
    test::TempFolder dir;
};

TEST_F(MissionFormHillTest, TheCrossingLegIsRedAndTheWriteAsks) {
    // Set before LoadTerrainSettings, which reads the folder; the mission loaded next is then
    // checked against the tiles.
    settings.texts["Elevation folder"] = dir.path().string();
    form->LoadTerrainSettings();
    form->Button6Click();
    EXPECT_EQ(form->map().low_legs(), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(Find<QLabel>("TerrainStatus")->text(),
              "Lowest clearance 10 m at line 2 (from the map's saved home)");
    ASSERT_TRUE(form->terrain().view().profile().lowest);
    EXPECT_EQ(form->terrain().view().profile().lowest->line, 2);
    // On the map: the climb-out lime, the leg over the hill red.
    form->map().view().SetZoom(10);
    // Zoom and centre are set before the redraw, so that the picture and the points computed from
    // the view below agree.
    form->map().view().SetCentre({55.5, 73.5});
    form->map().RedrawMap();
    const QImage& picture = form->map().picture();
    // Looks at the middle of a leg, away from the markers at its ends. Both ends share a latitude,
    // so y is the same along the leg; the rows just above and below are tried too, since the line
    // may be drawn a pixel off. Points are scaled by the device pixel ratio to reach image pixels.
    // If neither colour is found the result is an invalid colour, which matches neither
    // expectation.
    auto colour_between = [&](TLatLon a, TLatLon b) {
        const TPixel from = *form->map_view().ViewPoint(a), to = *form->map_view().ViewPoint(b);
        const int x = (from.x + to.x) / 2, y = from.y;
        const qreal ratio = picture.devicePixelRatio();
        for (int dy : {0, -1, 1}) {
            const QColor c = picture.pixelColor(int(x * ratio), int((y + dy) * ratio));
            if (c == Qt::red || c == QColor(0, 255, 0)) return c;
        }
        return QColor();
    };
    EXPECT_EQ(colour_between({55.5, 73.2}, {55.5, 73.3}), QColor(0, 255, 0));
    EXPECT_EQ(colour_between({55.5, 73.3}, {55.5, 73.8}), QColor(Qt::red));

    form->Button8Click();  // Cancel
    EXPECT_EQ(terrain_questions,
              QStringList{"Line 2 passes 10 m above the terrain (limit 30 m). Write anyway?"});
    EXPECT_EQ(questions, 0);  // no low-altitude question: 210 m above home
    // The tick would send the first line if the cancelled write had started.
    form->Timer1Timer();
    EXPECT_TRUE(board.frames.empty());
    EXPECT_TRUE(Find<QPushButton>("Button8")->isEnabled());
    answer_ok = true;
    form->Button8Click();
    EXPECT_EQ(terrain_questions.size(), 2);
    EXPECT_FALSE(Find<QPushButton>("Button8")->isEnabled());  // writing
}

// Until the board's home block arrives the window measures from the map's
// saved home and says so, in a note and beside the distance and clearance;
// the texts never widen the window.
TEST_F(MissionFormHillTest, TheWindowSaysWhoseHomeItMeasuresFrom) {
    settings.texts["Elevation folder"] = dir.path().string();
    form->LoadTerrainSettings();
    form->Button6Click();
    auto* note = Find<QLabel>("HomeSource");
    auto* summary = Find<QLabel>("Label8");
    auto* terrain = Find<QLabel>("TerrainStatus");
    // Taken while the longer texts, with the saved home named, are shown, and compared after each
    // change of home.
    const int width = form->minimumSizeHint().width();
    // Builds the expected text with the same path and summary functions for a given home, so the
    // test does not depend on a distance worked out by hand.
    auto summary_from = [&](TLatLon home) {
        const TMissionPath path = ExpandPath(form->mission().Lines(), home);
        return QString::fromStdString(MissionSummaryText(path.point_count, path.distance_m));
    };
    EXPECT_EQ(note->text(), "Home: the map's saved home (none from the board yet)");
    EXPECT_EQ(summary->text(), summary_from({55.5, 73.2}) + " (from the map's saved home)");
    EXPECT_EQ(terrain->text(), "Lowest clearance 10 m at line 2 (from the map's saved home)");

    // The board's home block, 55.5 N 73.25 E, as the station hands it on.
    std::vector<uint8_t> block = {block::kHome};
    // Latitude then longitude as 32-bit values in 1e-7 degree, high byte first, unlike the mission
    // file: 555000000 goes out as 21 14 A0 C0. With the leading block number that makes 9 bytes.
    for (int32_t v : {555000000, 732500000}) {
        for (int shift : {24, 16, 8, 0}) block.push_back(static_cast<uint8_t>(v >> shift));
    }
    link.Feed(EncodeFrame(msg::kConfigBlock, block));
    // Called by hand because this test sets no event receiver on the link; feeding the frame alone
    // updates the link but does not tell the window.
    form->OnHomeChanged();
    EXPECT_EQ(note->text(), "Home: the board's");
    EXPECT_EQ(summary->text(), summary_from({55.5, 73.25}));
    // Guards the check above it: if both homes gave the same text, that check would pass even with
    // the old home in use.
    EXPECT_NE(summary_from({55.5, 73.25}), summary_from({55.5, 73.2}));
    EXPECT_EQ(terrain->text(), "Lowest clearance 10 m at line 2");
    EXPECT_EQ(form->minimumSizeHint().width(), width);

    // "Set Map Home": the map's saved home again.
    form->map().Button12Click();
    EXPECT_EQ(note->text(), "Home: the map's saved home (none from the board yet)");
    // Only the ending is compared, since the button takes the map's centre as the new home and the
    // distance changes with it.
    EXPECT_TRUE(summary->text().endsWith(" (from the map's saved home)"));
    EXPECT_EQ(form->minimumSizeHint().width(), width);
}

// Each opening of the window is an occasion to ask for the board's home.
TEST_F(MissionFormTest, OpeningTheWindowIsAnnounced) {
    int opened = 0;
    QObject::connect(form.get(), &TForm2::Opened, [&opened] { ++opened; });
    form->show();
    EXPECT_EQ(opened, 1);
    form->hide();
    // The second show matters: the signal must come again after a hide, not just at the first
    // show.
    form->show();
    EXPECT_EQ(opened, 2);
}

TEST_F(MissionFormHillTest, ALowerLimitAsksNothingAndTheChosenFolderIsSaved) {
    // Equal to the clearance over the hill. A leg exactly at the limit is accepted; it is low only
    // when below it.
    settings.ints["Terrain clearance"] = 10;
    form->LoadTerrainSettings();
    form->Button6Click();
    EXPECT_TRUE(form->map().low_legs().empty());  // no folder yet
    elevation_folder = QString::fromStdString(dir.path().string());
    // The button asks for the folder, stores it and checks the mission already loaded, so no
    // reload is needed for the flags to appear.
    Find<QPushButton>("ElevationData")->click();
    EXPECT_EQ(settings.texts["Elevation folder"], dir.path().string());
    // Four false flags, one per line: the terrain was checked this time and no leg is low.
    EXPECT_EQ(form->map().low_legs(), std::vector<bool>(4, false));
    form->Button8Click();
    EXPECT_TRUE(terrain_questions.isEmpty());
    EXPECT_FALSE(Find<QPushButton>("Button8")->isEnabled());  // writing
}

TEST_F(MissionFormTest, WriteFromTheWindowReadsBackIdentically) {
    // The station's link events hand every item message to the window.
    struct ToWindow : LinkEvents {
        TForm2* form;
        void OnMissionItem(Payload item) override { form->OnMissionItem(item); }
    } events;
    events.form = form.get();
    link.SetEvents(&events);
    // Repeats until the board has nothing more to say. An item fed to the window can make it ask
    // for the next line, and the scripted board queues that answer at once, so one call can carry
    // a whole check or read through.
    auto pump = [this] {
        for (auto out = board.TakeOutput(); !out.empty(); out = board.TakeOutput()) link.Feed(out);
    };
    Choose(0, {"55.5", "73.25", "50"});
    form->Button3Click();
    Choose(4, {"100", "-20", "10"});
    form->Button4Click();
    Choose(9, {"1", "", "2"});
    form->Button4Click();
    // A copy, because the list is edited further down and the read-back is compared with what was
    // written.
    const std::vector<TMissionItem> written(form->mission().Lines().begin(),
                                            form->mission().Lines().end());
    form->Button8Click();
    EXPECT_EQ(questions, 0);
    form->Timer1Timer();
    EXPECT_EQ(Find<QPushButton>("Button8")->text(), "0...");
    // One line goes out per tick and the caption shows its index from 0, so the four lines, end
    // marker included, take four ticks in all.
    for (int i = 0; i < 3; ++i) form->Timer1Timer();
    EXPECT_EQ(Find<QPushButton>("Button8")->text(), "3...");
    EXPECT_EQ(board.written_lines, (std::vector<uint8_t>{0, 1, 2, 3}));
    form->Timer1Timer();  // the check: the board's answers come at once
    EXPECT_EQ(Find<QPushButton>("Button8")->text(), "Check 0...");
    EXPECT_FALSE(Find<QPushButton>("Button8")->isEnabled());
    pump();
    // The check asks for the lines in order from 0. It completes inside the pump, without a
    // further tick, and only then does Write become available again.
    EXPECT_EQ(board.requests, (std::vector<uint8_t>{0, 1, 2, 3}));
    EXPECT_EQ(Find<QPushButton>("Button8")->text(), "Write");
    EXPECT_TRUE(Find<QPushButton>("Button8")->isEnabled());
    EXPECT_EQ(Find<QLabel>("TransferStatus")->text(), "Mission written and verified: 4 lines");
    EXPECT_TRUE(errors.isEmpty());

    // Makes the window differ from the board, so the final comparison passes only if reading
    // really brought the deleted line back.
    form->ListBox1Click(0);
    form->Button5Click();
    form->Button9Click();
    // Starting a read clears the result of the earlier write, so an old success is not taken for
    // the new transfer's.
    EXPECT_TRUE(Find<QLabel>("TransferStatus")->text().isEmpty());
    form->Timer1Timer();
    EXPECT_FALSE(Find<QPushButton>("Button9")->isEnabled());
    pump();
    form->Timer1Timer();
    EXPECT_TRUE(Find<QPushButton>("Button9")->isEnabled());
    EXPECT_EQ(
        std::vector<TMissionItem>(form->mission().Lines().begin(), form->mission().Lines().end()),
        written);
}

// A line the board never stores: its last try runs out on a tick, outside
// the receive path, and the write names it in the status and in one box.
TEST_F(MissionFormTest, FailedWriteIsReportedOutsideTheReceivePath) {
    struct LosingLineOne : PortWriter {
        test::ScriptedBoard* board;
        bool IsOpen() const override { return true; }
        void Write(std::span<const uint8_t> frame) override {
            if (frame.size() > 3 && frame[2] == 29 && frame[3] == 1) return;
            board->Write(frame);
        }
    } losing;
    losing.board = &board;
    // Replaces the port the fixture set, so that the window's frames pass through the filter.
    link.builder.SetPort(&losing);
    struct ToWindow : LinkEvents {
        TForm2* form;
        void OnMissionItem(Payload item) override { form->OnMissionItem(item); }
    } events;
    events.form = form.get();
    link.SetEvents(&events);
    // The board already holds another line at index 1. It therefore answers the check with
    // something that differs from the window's line, and the message can say that the missions
    // differ, not merely that an answer is missing.
    board.stored[1] = {.command = mission::kLand};
    Choose(5, {});
    form->Button3Click();
    Choose(0, {"55.5", "73.25", "50"});
    form->Button4Click();
    form->Button8Click();
    // Advancing the clock with each tick lets the waits between tries run out. The cap of 100
    // ticks keeps a transfer that hangs from blocking the run; the status check below then fails.
    for (int i = 0; i < 100 && !Find<QPushButton>("Button8")->isEnabled(); ++i) {
        now += 300;
        form->Timer1Timer();
        for (auto out = board.TakeOutput(); !out.empty(); out = board.TakeOutput()) link.Feed(out);
    }
    const QString failed =
        "Line 2 did not reach the board (after 6 tries): the board's mission differs from yours";
    EXPECT_EQ(Find<QLabel>("TransferStatus")->text(), failed);
    EXPECT_EQ(errors, QStringList{failed});
    QCoreApplication::processEvents();
    // Still one entry after the event loop has run, so no second box was queued for the same
    // failure.
    EXPECT_EQ(errors, QStringList{failed});
}

// The window over the in-process board of the "SIM" port, its answers
// arriving through the event loop, on a clock that moves with the ticks.
class MissionFormSimTest : public ::testing::Test, protected test::MissionFormDriver {
protected:
    // Must be the first call in a test, since the window does not exist before it. It returns void
    // because the fatal ASSERT inside needs that.
    void Open(const std::string& sim_faults) {
        port = MakeSimPort(sim_faults);
        QString error;
        ASSERT_TRUE(port->Open(&error)) << error.toStdString();
        link.builder.SetPort(port.get());
        link.flags.connected = true;
        QObject::connect(port.get(), &LinkPort::RxChar, [this] {
            uint8_t chunk[250];
            // Reads until the port is empty, as one signal may stand for more than 250 bytes.
            for (int64_t n; (n = port->Read(chunk, sizeof chunk)) > 0;) {
                link.Feed(std::span<const uint8_t>(chunk, static_cast<size_t>(n)));
            }
        });
        TMissionDialogs dialogs;
        dialogs.confirm_low_altitude = [] { return true; };
        dialogs.show_error = [this](const QString& t) { errors << t; };
        dialogs.show_message = [this](const QString& t) { messages << t; };
        form = std::make_unique<TForm2>(
            link, settings, map_tiles.Tiles(), [](const QString&) { return nullptr; },
            [] { return QStringList(); }, dialogs, [] { return TUtcTime{2012, 3, 5, 12, 3, 4}; },
            [this] { return now; });
        form->timer().stop();
        // The receiver is attached after the window exists, because it forwards items through this
        // pointer.
        events.form = form.get();
        link.SetEvents(&events);
    }
    // Timer ticks, each followed by the board's answers, until Write is back.
    void TickUntilIdle() {
        for (int i = 0; i < 2000; ++i) {
            now += 300;
            form->Timer1Timer();
            QCoreApplication::processEvents();
            // The second pass picks up answers queued during the first, before the next tick moves
            // the clock and could count them as late.
            QCoreApplication::processEvents();
            if (Find<QPushButton>("Button9")->isEnabled()) return;
        }
        ADD_FAILURE() << "the transfer never ended";
    }
    // Four entered lines; with the end marker the mission has five, the number the transfer
    // messages below are based on.
    void EnterSampleMission() {
        Choose(0, {"55.5", "73.25", "50"});
        form->Button3Click();
        Choose(5, {});
        form->Button4Click();
        Choose(8, {"", "", "20"});
        form->Button4Click();
        Choose(2, {"100", "-20", "60"});
        form->Button4Click();
    }
    TForm2& Form() override { return *form; }

    struct ToWindow : LinkEvents {
        TForm2* form = nullptr;
        void OnMissionItem(Payload item) override { form->OnMissionItem(item); }
    } events;
    TLink link;
    // Declared after the link and before the window: the window is destroyed first, then the port,
    // whose signal handler feeds the link, and the link after both.
    std::unique_ptr<SimPort> port;
    MemorySettings settings;
    test::MapTilesFixture map_tiles;
    std::unique_ptr<TForm2> form;
    uint64_t now = 0;
    QStringList errors, messages;
};

TEST_F(MissionFormSimTest, WriteOverALossyLinkEndsVerified) {
    Open("--drop-received-every 7");
    EnterSampleMission();
    const std::vector<TMissionItem> written(form->mission().Lines().begin(),
                                            form->mission().Lines().end());
    ASSERT_EQ(written.size(), 5u);
    form->Button8Click();
    TickUntilIdle();
    // Received messages are lost along the way, so reaching "verified" depends on lost ones being
    // repeated.
    EXPECT_EQ(Find<QLabel>("TransferStatus")->text(), "Mission written and verified: 5 lines");
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    EXPECT_EQ(Find<QPushButton>("Button8")->text(), "Write");
    EXPECT_TRUE(Find<QPushButton>("Button8")->isEnabled());

    // The board's mission read back (over the same lossy link) is the one written.
    form->ListBox1Click(0);
    form->Button5Click();
    form->Button9Click();
    TickUntilIdle();
    EXPECT_EQ(
        std::vector<TMissionItem>(form->mission().Lines().begin(), form->mission().Lines().end()),
        written);
}

TEST_F(MissionFormSimTest, SilentBoardNamesTheLineAndFreesTheButtons) {
    // The five lines are stored and the first two checked; then silence:
    // the board had the lines, it stopped answering.
    Open("--silent-after 7");
    EnterSampleMission();
    form->Button8Click();
    TickUntilIdle();
    const QString failed =
        "The board stopped answering: line 3 and 2 more lines were not read back; the board's "
        "mission may differ from yours";
    EXPECT_EQ(errors, QStringList{failed});
    EXPECT_EQ(Find<QLabel>("TransferStatus")->text(), failed);
    // Too long for the window: shown cut short with "…", never silently clipped.
    form->show();
    auto* status = dynamic_cast<ElidedLabel*>(Find<QLabel>("TransferStatus"));
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(status->IsElided());
    // text() above still returns the full message; only the painted form is cut.
    EXPECT_TRUE(status->ShownText().endsWith(QChar(0x2026))) << status->ShownText().toStdString();
    EXPECT_TRUE(Find<QPushButton>("Button8")->isEnabled());
    EXPECT_EQ(Find<QPushButton>("Button8")->text(), "Write");
    // The status stays through later ticks, until the next transfer.
    for (int i = 0; i < 5; ++i) form->Timer1Timer();
    EXPECT_EQ(Find<QLabel>("TransferStatus")->text(), failed);

    // Kept to show that a read that fails at its first line leaves the window's mission alone.
    const QStringList listed = ListTexts();
    form->Button9Click();
    // A read blocks Write as well as itself, so the two transfers cannot overlap.
    EXPECT_FALSE(Find<QPushButton>("Button8")->isEnabled());
    TickUntilIdle();
    EXPECT_EQ(errors.last(), "The board did not answer for line 1");
    EXPECT_EQ(Find<QLabel>("TransferStatus")->text(), "The board did not answer for line 1");
    EXPECT_TRUE(Find<QPushButton>("Button8")->isEnabled());
    EXPECT_EQ(ListTexts(), listed);
}

TEST_F(MissionFormTest, NmeaOutputOnEveryGpsMessage) {
    link.telemetry.lat = -33.5f;
    link.telemetry.lon = 7.25f;
    link.telemetry.fix_valid = true;
    form->OnGpsMessage();  // closed port: built, not written
    EXPECT_TRUE(nmea_bytes.empty());
    // The time comes from the fixture's fixed clock, and 33.5 degrees south becomes 33 degrees
    // 30.000 minutes, S.
    EXPECT_TRUE(Find<QLabel>("Label6")->text().startsWith("$GPRMC,120304.00,A,3330.000,S,"));
    EXPECT_EQ(Find<QLabel>("Label7")->text(), "0");

    // Chooses the second port of the list, so the check on devices shows that the selection, not
    // the default, is opened.
    Find<QComboBox>("ComboBox2")->setCurrentIndex(1);
    Find<QPushButton>("Button10")->click();
    EXPECT_EQ(devices, QStringList{"SIM"});
    EXPECT_FALSE(Find<QPushButton>("Button10")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>("Button11")->isEnabled());
    form->OnGpsMessage();
    // The label holds the sentence without its line end; the port gets the same text plus CR LF.
    EXPECT_EQ(nmea_bytes, Find<QLabel>("Label6")->text().toStdString() + "\r\n");
    Find<QPushButton>("Button11")->click();
    EXPECT_TRUE(Find<QPushButton>("Button10")->isEnabled());
    form->OnGpsMessage();
    // Still the length of one sentence: the message after Stop updated the label but wrote
    // nothing.
    EXPECT_EQ(nmea_bytes.size(), Find<QLabel>("Label6")->text().size() + 2u);
}

TEST_F(MissionFormTest, TheNmeaSentenceDoesNotWidenTheWindow) {
    form->show();
    // Lets the first layout settle, so the widths measured next are final ones.
    QCoreApplication::processEvents();
    const int width = form->width();
    const int least = form->minimumSizeHint().width();
    link.telemetry.lat = -33.5f;
    link.telemetry.lon = -179.25f;
    link.telemetry.fix_valid = true;
    form->OnGpsMessage();
    QCoreApplication::processEvents();
    auto* sentence = Find<QLabel>("Label6");
    EXPECT_TRUE(sentence->text().startsWith("$GPRMC,"));
    // Wider than its column, so the right column stays on a 1280 pixel screen.
    EXPECT_EQ(form->width(), width);
    EXPECT_EQ(form->minimumSizeHint().width(), least);
    // The label asks for less room than its text needs, which is what keeps the layout's minimum
    // width unchanged.
    EXPECT_LT(sentence->sizeHint().width(),
              sentence->fontMetrics().horizontalAdvance(sentence->text()));
}

TEST_F(MissionFormTest, PortThatDoesNotOpenKeepsStartEnabled) {
    port_opens = false;
    Find<QPushButton>("Button10")->click();
    EXPECT_EQ(errors, QStringList{"Cannot open the port"});
    // After a failed open the buttons stay in the stopped state, so the user can pick another port
    // and try again.
    EXPECT_TRUE(Find<QPushButton>("Button10")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("Button11")->isEnabled());
}

TEST_F(MissionFormTest, MapHomeZoomAndCheckBoxes) {
    Find<QSlider>("TrackBar1")->setValue(10);
    EXPECT_EQ(form->map_view().zoom(), 10);
    form->Timer1Timer();
    form->map().Button12Click();
    // The setting is stored as a float while the map's centre is a double, so the centre is
    // narrowed before comparing. The telemetry home below keeps full precision and is compared
    // exactly.
    EXPECT_FLOAT_EQ(settings.floats["Map_home_lat"],
                    static_cast<float>(form->map_view().centre().lat));
    EXPECT_EQ(link.telemetry.home_lat, form->map_view().centre().lat);
    auto* follow = Find<QCheckBox>("CheckBox1");
    auto* track = Find<QCheckBox>("CheckBox2");
    // The two boxes exclude each other: checking one clears the other. The second click on the
    // first box therefore checks it again and clears tracking.
    follow->click();
    track->click();
    EXPECT_FALSE(follow->isChecked());
    follow->click();
    EXPECT_FALSE(track->isChecked());
    link.telemetry.flight_mode = 6;
    form->Timer1Timer();
    EXPECT_EQ(Find<QLabel>("Label1")->text(), "AUTO");
}

TEST_F(MissionFormTest, TrackTheMissionSelectsTheActiveLine) {
    Choose(0, {"55.5", "73.25", "50"});
    form->Button3Click();
    form->Button3Click();
    Find<QCheckBox>("CheckBox2")->click();
    link.telemetry.flight_mode = 6;
    // The board's line number counts from 0, like the window's selection, so no conversion is
    // expected.
    link.telemetry.mission_line = 1;
    form->Timer1Timer();
    EXPECT_EQ(form->mission().selected, 1);
    // While the selection follows the board in flight mode 6, inserting is blocked, as the
    // selected line may change at a tick. Leaving that mode frees the button even though the box
    // stays checked.
    EXPECT_FALSE(Find<QPushButton>("Button3")->isEnabled());
    link.telemetry.flight_mode = 2;
    form->Timer1Timer();
    EXPECT_TRUE(Find<QPushButton>("Button3")->isEnabled());
}

}  // namespace
}  // namespace sky::console
