// The station against its in-process simulated board ("SIM"), as a user
// drives it: connect, watch the telemetry, record and replay a flight, convert
// the log, and move a mission from the mission window to the board and back.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QXmlStreamReader>
#include <cmath>
#include <filesystem>

#include "apps/skyconsole/station.h"
#include "boardsim/sim_port.h"
#include "console/firmware_group.h"
#include "console/flightgear_group.h"
#include "console/navigation_group.h"
#include "console/telemetry_panel.h"
#include "flightlog/recorder_window.h"
#include "link/message_types.h"
#include "platform/port_discovery.h"
#include "platform/udp_socket.h"
#include "tests/console/gcs_link_fixture.h"
#include "tests/mission/mission_form_driver.h"
#include "tests/support/http_server.h"
#include "tests/support/source_dir.h"
#include "tracecaster/convert_log.h"

namespace sky::console {
namespace {

constexpr double kHomeLat = 55.75;
constexpr double kHomeLon = 37.62;

bool NearHome(double lat, double lon) {
    return std::abs(lat - kHomeLat) < 0.05 && std::abs(lon - kHomeLon) < 0.05;
}

QStringList Lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
}

class StationSimTest : public ::testing::Test {
protected:
    StationSimTest() {
        StationServices services;
        services.open_port = [](const QString& name) -> std::unique_ptr<LinkPort> {
            if (name != kSimPortName) return nullptr;
            return std::make_unique<SimPort>();
        };
        services.list_ports = [] { return QStringList{kSimPortName}; };
        services.show_message = [this](const QString& text) { messages.append(text); };
        services.ask = [](const QString&) { return true; };  // closing while armed: yes
        services.store_path = folder.filePath("tq_data").toStdString();
        services.log_folder = folder.path().toStdString();
        services.firmware_file = folder.filePath("6a2d7f48.bin").toStdString();
        services.image_folder = QString::fromStdString((sky::test::SourceDir() / "img").string());
        services.sim_rx_port = 0;  // any free port: tests run side by side
        station = std::make_unique<Station>(std::move(services));
        station->Start();
    }
    ~StationSimTest() override { station->main_window().close(); }

    // Connect, wait for the board to identify itself, arm it so it flies.
    void ConnectAndArm() {
        station->link_group().Button1->click();
        ASSERT_TRUE(station->gcs_link().connected()) << messages.join("; ").toStdString();
        ASSERT_TRUE(test::ProcessUntil([&] { return station->link().flags.version_ok; }));
        station->main_window().telemetry->ARM1->trigger();
        ASSERT_TRUE(test::ProcessUntil([&] { return station->link().telemetry.armed != 0; }));
    }

    TForm7& RecorderWindow() {
        return *static_cast<TForm7*>(station->main_window().windows().Get(StationWindow::Recorder));
    }

    QTemporaryDir folder;
    QStringList messages;
    std::unique_ptr<Station> station;
};

TEST_F(StationSimTest, TelemetryMovesAndTheMainWindowFollows) {
    ConnectAndArm();
    TForm1& form = station->main_window();
    EXPECT_TRUE(form.Label9->text().endsWith("build 6088")) << form.Label9->text().toStdString();
    // The arm state is shown on the next one-second tick.
    EXPECT_TRUE(test::ProcessUntil([&] { return form.telemetry->Label37->text() == "ARMED"; }));

    NavigationGroup& nav = *form.navigation;
    ASSERT_TRUE(test::ProcessUntil([&] { return station->link().telemetry.fix_valid; }));
    const QString first_lat = nav.lat_l->text();
    const QString first_yaw = form.telemetry->Label3->text();
    // It circles home: position and heading keep changing.
    ASSERT_TRUE(test::ProcessUntil([&] {
        return nav.lat_l->text() != first_lat && form.telemetry->Label3->text() != first_yaw;
    }));
    const TTelemetry& t = station->link().telemetry;
    EXPECT_TRUE(NearHome(t.lat, t.lon)) << t.lat << " " << t.lon;
    EXPECT_TRUE(NearHome(nav.lat_l->text().toDouble(), nav.lon_l->text().toDouble()))
        << nav.lat_l->text().toStdString() << " " << nav.lon_l->text().toStdString();
    const double yaw = form.telemetry->Label3->text().toDouble();
    EXPECT_GE(yaw, 0.0);
    EXPECT_LE(yaw, 360.0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

TEST_F(StationSimTest, RecordReplayAndConvertTheFlight) {
    ConnectAndArm();
    ASSERT_TRUE(test::ProcessUntil([&] { return station->link().telemetry.fix_valid; }));
    LogRecorder& recorder = station->recorder();
    TForm7& window = RecorderWindow();

    // Two seconds of flight, one record per tick of the main window's Timer2.
    window.BitBtn7->click();
    ASSERT_EQ(recorder.mode(), RecorderMode::recording);
    ASSERT_TRUE(test::ProcessUntil([&] { return recorder.written() >= 20; }));
    window.BitBtn4->click();
    ASSERT_EQ(recorder.mode(), RecorderMode::idle);
    const std::filesystem::path log = recorder.file_name();
    EXPECT_EQ(log, std::filesystem::path(folder.filePath("log_1.qlog").toStdString()));
    const std::optional<int32_t> count = CountLogRecords(log, kConverterMaxRecordSize);
    ASSERT_TRUE(count.has_value());
    EXPECT_GE(*count, 19);  // the last record of a file is never counted

    // Replay: the recorded frames reach the link while the port's are dropped.
    const TLinkStats& stats = station->link().stats;
    uint32_t frames = stats.good_frames;
    window.BitBtn2->click();
    ASSERT_TRUE(recorder.Playing());
    ASSERT_TRUE(test::ProcessUntil(
        [&] { return recorder.play_index() >= 5 && stats.good_frames > frames; }));
    window.BitBtn3->click();  // paused: nothing is replayed, and live bytes still arrive
    ASSERT_TRUE(recorder.Playing());
    int announced = 0;
    LinkPort* port = station->gcs_link().port();
    QObject counter;  // ends the connection with the test
    QObject::connect(port, &LinkPort::RxChar, &counter, [&] { ++announced; });
    frames = stats.good_frames;
    ASSERT_TRUE(test::ProcessUntil([&] { return announced >= 5; }));
    EXPECT_EQ(stats.good_frames, frames);
    EXPECT_EQ(port->BytesAvailable(), 0);  // read from the port, then dropped
    window.BitBtn4->click();
    EXPECT_FALSE(recorder.Playing());
    EXPECT_TRUE(test::ProcessUntil([&] { return stats.good_frames > frames; }));

    // The recorded file converts to lines and a flight path near home.
    trace::ConvertOptions options;
    options.groups.gps = true;
    options.kml = true;
    const std::filesystem::path base = folder.filePath("flight").toStdString();
    ASSERT_EQ(trace::ConvertLog(log, *count, base, options), trace::ConvertStatus::finished);

    const QStringList lines = Lines(folder.filePath("flight.csv"));
    ASSERT_EQ(lines.size(), *count + 1);
    const QStringList header = lines[0].split(';');
    const qsizetype pitch_column = header.indexOf("pitch");
    const qsizetype lat_column = header.indexOf("lat");
    const qsizetype lon_column = header.indexOf("lon");
    ASSERT_GE(pitch_column, 0);
    ASSERT_GE(lat_column, 0);
    ASSERT_GE(lon_column, 0);
    int positioned = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(';');
        ASSERT_EQ(fields.size(), header.size()) << lines[i].toStdString();
        EXPECT_NEAR(fields[0].toDouble(), (i - 1) * 0.1, 1e-6);
        EXPECT_LT(std::abs(fields[pitch_column].toDouble()), 90.0);
        const double lat = fields[lat_column].toDouble(), lon = fields[lon_column].toDouble();
        if (lat == 0 && lon == 0) continue;  // no GPS message in the record yet
        EXPECT_TRUE(NearHome(lat, lon)) << lines[i].toStdString();
        ++positioned;
    }
    EXPECT_GT(positioned, *count / 2);

    QFile kml(folder.filePath("flight.kml"));
    ASSERT_TRUE(kml.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&kml);
    QStringList points;
    QString root;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (root.isEmpty()) root = xml.name().toString();
        if (xml.name() == u"coordinates") {
            points = xml.readElementText().split('\n', Qt::SkipEmptyParts);
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(root, "kml");
    ASSERT_GE(points.size(), 2);  // it moved while recording
    for (const QString& point : points) {
        const QStringList lon_lat_alt = point.trimmed().split(',');
        ASSERT_EQ(lon_lat_alt.size(), 3) << point.toStdString();
        EXPECT_TRUE(NearHome(lon_lat_alt[1].toDouble(), lon_lat_alt[0].toDouble()))
            << point.toStdString();
    }
}

// FlightGear played by a socket on 127.0.0.1: its flight-data lines, paced as
// FlightGear sends them, reach the simulated board through the bridge; the
// board reports the simulator's attitude as its own, and its control
// positions come back as replies.
TEST_F(StationSimTest, FlightGearLinesDriveTheBoardAndItsRepliesComeBack) {
    ConnectAndArm();
    TForm1& form = station->main_window();
    FlightGearGroup& fg = *form.flightgear;
    QUdpSocket flightgear;
    ASSERT_TRUE(flightgear.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QString error;
    ASSERT_TRUE(fg.Listen(0, flightgear.localPort(), &error)) << error.toStdString();
    fg.fg_enabled->setChecked(true);

    // Roll 30.5, pitch -12.5, heading 123.4, at 120 m (30 m below the board's home).
    const QByteArray line = "$FD,0.1,0,0,30.5,-12.5,123.4,55.75,37.62,120,60,58,0.5\n";
    // The board banks towards 20 degrees and holds the nose 3 degrees up:
    // aileron (20 - 30.5) x 20, elevator (-12.5 - 3) x 20, throttle 600; and
    // low down it wants flaps and gear.
    const QByteArray expected_reply = "-0.175;0.258;0.75;0;0.5;1.0;0.0;\n";
    const TTelemetry& t = station->link().telemetry;
    QElapsedTimer pace;
    QList<QByteArray> replies;
    int sent = 0;
    // The board's own attitude report (32) carries the extra value 0, the
    // bridge's copy 300: this waits for the board's.
    auto board_follows = [&] {
        return t.att_extra == 0 && t.roll == 305 && t.pitch == -125 && t.yaw == 1234;
    };
    ASSERT_TRUE(test::ProcessUntil([&] {
        while (flightgear.hasPendingDatagrams())
            replies.append(flightgear.receiveDatagram().data());
        if (!pace.isValid() || pace.elapsed() >= 40) {  // 25 lines a second
            flightgear.writeDatagram(line, QHostAddress(QHostAddress::LocalHost),
                                     fg.UDPsimRx->port());
            ++sent;
            pace.start();
        }
        return board_follows() && replies.contains(expected_reply) &&
               fg.fg_status->text().startsWith("Link ");
    })) << "sent "
        << sent << ", replies " << replies.size() << ", last "
        << (replies.isEmpty() ? "-" : replies.last().toStdString()) << ", attitude " << t.roll
        << " " << t.pitch << " " << t.yaw << " " << t.att_extra;
    EXPECT_EQ(form.telemetry->Label1->text(), "30.5");
    EXPECT_EQ(form.telemetry->Label2->text(), "-12.5");
    EXPECT_EQ(form.telemetry->Label3->text(), "123.4");
    EXPECT_EQ(form.Label18->text(), "0.5;");
    EXPECT_LE(replies.size(), sent);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

// "FW update" with the image served from 127.0.0.1: the simulated board takes
// it through its bootloader and, once identified again, reports the next build.
TEST_F(StationSimTest, FirmwareFromTheServerUpdatesTheBoard) {
    std::vector<uint8_t> image(300);
    uint8_t check = 0xAA;
    for (size_t i = 0; i + 1 < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 13 + 1);
        check ^= image[i];
    }
    image.back() = check;
    test::HttpServer server;
    server.Route("/6a2d7f48.bin", test::HttpAnswer::Ok(image));
    station->store().SaveText(kFirmwareServerKey, server.Url(""));
    TForm1& form = station->main_window();
    form.firmware->LoadServer(station->store());

    station->link_group().Button1->click();
    ASSERT_TRUE(test::ProcessUntil([&] { return station->link().flags.version_ok; }));
    const uint16_t build = station->link().telemetry.fw_version.build;
    form.Button7->click();
    ASSERT_TRUE(test::ProcessUntil([&] { return form.Label18->text() == "FW updated"; }))
        << form.Label18->text().toStdString();
    EXPECT_EQ(server.Requests("/6a2d7f48.bin"), 1);
    ASSERT_TRUE(test::ProcessUntil([&] {
        return station->link().flags.version_ok &&
               station->link().telemetry.fw_version.build == build + 1;
    }));
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_TRUE(station->mission_window().timer().isActive());
}

class MissionWindowSimTest : public StationSimTest, protected test::MissionFormDriver {
protected:
    TForm2& Form() override { return station->mission_window(); }
    // Waits for the window's timer to enable the button, then clicks it.
    bool ClickWhenEnabled(const char* name) {
        QPushButton* button = Find<QPushButton>(name);
        if (!test::ProcessUntil([&] { return button->isEnabled(); })) return false;
        button->click();
        return true;
    }
};

TEST_F(MissionWindowSimTest, WriteFromTheWindowThenReadBackShowsTheSameMission) {
    station->link_group().Button1->click();
    ASSERT_TRUE(test::ProcessUntil([&] { return station->link().flags.version_ok; }));
    TForm2& form = station->mission_window();
    Choose(5, {});  // takeoff
    form.Button3Click();
    Choose(0, {"-33.5", "-70.25", "50"});
    form.Button4Click();
    Choose(4, {"-100", "-20", "-10"});
    form.Button4Click();
    Choose(9, {"2", "", "3"});
    form.Button4Click();
    const QStringList written = ListTexts();
    ASSERT_EQ(written.size(), 5);

    QPushButton* write = Find<QPushButton>("Button8");
    ASSERT_TRUE(ClickWhenEnabled("Button8"));
    // The caption counts the lines out and returns to "Write" after the end marker.
    ASSERT_TRUE(test::ProcessUntil([&] { return write->text() == "3..."; }));
    ASSERT_TRUE(test::ProcessUntil([&] { return write->text() == "Write"; }));

    form.ListBox1Click(0);
    form.Button5Click();  // the window's list now differs from the board's
    ASSERT_NE(ListTexts(), written);
    ASSERT_TRUE(ClickWhenEnabled("Button9"));
    ASSERT_TRUE(test::ProcessUntil([&] { return ListTexts() == written; }))
        << ListTexts().join(" | ").toStdString();
    EXPECT_TRUE(test::ProcessUntil([&] { return Find<QPushButton>("Button9")->isEnabled(); }));
}

// A mission of about a kilometre from the simulated board's home: the
// window measures it from the map's saved home (thousands of kilometres
// away) and says so until the board's home arrives, which it asks for after
// the handshake, when the window opens and when the board arms.
TEST_F(MissionWindowSimTest, TheDistanceIsMeasuredFromTheBoardsHomeOnceItArrives) {
    TForm2& form = station->mission_window();
    Choose(0, {"55.7557", "37.6184", "50"});  // 500 m north of the board's home
    form.Button3Click();
    Choose(0, {"55.7557", "37.6264", "50"});  // and 500 m east
    form.Button4Click();
    auto* note = Find<QLabel>("HomeSource");
    auto* summary = Find<QLabel>("Label8");
    auto distance = [summary] {
        const auto m = QRegularExpression("Distance:(\\d+)m").match(summary->text());
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    };
    const QString map_home = "Home: the map's saved home (none from the board yet)";
    EXPECT_EQ(note->text(), map_home);
    EXPECT_TRUE(summary->text().endsWith(" (from the map's saved home)"));
    EXPECT_GT(distance(), 2'000'000);
    const TTelemetry& t = station->link().telemetry;
    auto from_board = [&] {
        return test::ProcessUntil([&] { return t.home_from_board; }) &&
               note->text() == "Home: the board's" && !summary->text().contains("saved home") &&
               distance() > 900 && distance() < 3000 && NearHome(t.home_lat, t.home_lon);
    };

    station->link_group().Button1->click();  // connect: asked after the handshake
    EXPECT_TRUE(from_board()) << summary->text().toStdString();

    QPushButton* set_map_home = Find<QPushButton>("Button12");
    set_map_home->click();
    ASSERT_EQ(note->text(), map_home);
    station->main_window().windows().Open(StationWindow::MissionControl);
    EXPECT_TRUE(from_board()) << "on opening the window";

    // The simulated board starts armed: disarmed first, then armed.
    station->main_window().telemetry->DISARM1Click();
    ASSERT_TRUE(test::ProcessUntil([&] { return t.armed == 0; }));
    set_map_home->click();
    ASSERT_EQ(note->text(), map_home);
    station->main_window().telemetry->ARM1Click();
    EXPECT_TRUE(from_board()) << "on arming";
}

// A concave survey area drawn on the map against "SIM": the time estimate
// takes the board's target speed once it reported its general block, and the
// inserted pattern is written and verified.
TEST_F(MissionWindowSimTest, SurveyAreaUsesTheBoardsSpeedAndIsWrittenVerified) {
    station->link_group().Button1->click();
    ASSERT_TRUE(test::ProcessUntil([&] { return station->link().flags.version_ok; }));
    const BlockKey general{BlockFamily::kConfig, 2};
    TPacketBuilder& builder = station->link().builder;
    builder.BeginPacket();
    builder.PutByte(msg::kRequestConfigBlock);
    builder.PutByte(2);
    builder.SendPacket();
    ASSERT_TRUE(test::ProcessUntil([&] { return station->link().config.Reports(general) > 0; }));

    TForm2& form = station->mission_window();
    TSurveyTool& survey = form.survey();
    survey.SurveyAreaClick();
    // An arch of 8 corners around the map's centre.
    for (auto [x, y] : {std::pair{100, 100},
                        {400, 100},
                        {400, 400},
                        {300, 400},
                        {300, 200},
                        {200, 200},
                        {200, 400},
                        {100, 400}}) {
        survey.MapPress(x, y);
        survey.MapRelease(x, y);
    }
    ASSERT_TRUE(survey.MapRightClick(250, 300));
    ASSERT_NE(survey.dialog(), nullptr);
    EXPECT_TRUE(survey.dialog()->SummaryText().endsWith(" at 54 km/h"))
        << survey.dialog()->SummaryText().toStdString();
    ASSERT_TRUE(survey.preview().has_value());
    EXPECT_GT(survey.preview()->cell_count, 1u);
    survey.dialog()->SetSpacing(40);  // a short mission: the write runs in real time
    const size_t lines = survey.preview()->points.size() + 1;
    survey.dialog()->accept();
    ASSERT_EQ(form.mission().count, lines);

    ASSERT_TRUE(ClickWhenEnabled("Button8"));
    const QString written = QString("Mission written and verified: %1 lines").arg(lines);
    auto done = [&] { return Find<QLabel>("TransferStatus")->text() == written; };
    for (int i = 0; i < 12 && !done(); ++i) test::ProcessUntil(done);
    EXPECT_TRUE(done()) << Find<QLabel>("TransferStatus")->text().toStdString();
}

}  // namespace
}  // namespace sky::console
