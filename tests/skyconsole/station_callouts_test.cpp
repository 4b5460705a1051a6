// Spoken callouts in the station against the simulated board: the settings
// kept in the settings file across a restart, the callouts of a short flight
// in order in the sound written by SDL's disk driver, and a station without
// any sound output that says once that callouts are off.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>

#include "console/callouts_group.h"
#include "console/measurements_group.h"
#include "console/telemetry_panel.h"
#include "link/capture_port.h"
#include "link/message_types.h"
#include "tests/skyconsole/sim_station.h"

namespace sky::console {
namespace {

// The SDL audio driver for one test, put back afterwards.
class AudioDriver {
public:
    explicit AudioDriver(const char* name, const QString& file = {})
        : old_(qgetenv("SDL_AUDIODRIVER")) {
        qputenv("SDL_AUDIODRIVER", name);
        if (!file.isEmpty()) qputenv("SDL_DISKAUDIOFILE", file.toLocal8Bit());
    }
    ~AudioDriver() {
        qputenv("SDL_AUDIODRIVER", old_);
        qunsetenv("SDL_DISKAUDIOFILE");
    }

private:
    QByteArray old_;
};

void ProcessFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    test::ProcessUntil([&] { return timer.elapsed() >= ms; });
}

// Stretches of sound in signed 16-bit mono samples at `rate`: 10 ms windows
// with a peak above `floor`, apart when at least `gap_ms` of quiet lies between
// (longer than the pauses inside one phrase, such as after "Mode:").
int SoundStretches(const QByteArray& raw, int rate, int floor = 1000, int gap_ms = 500) {
    const auto* samples = reinterpret_cast<const int16_t*>(raw.constData());
    const qsizetype count = raw.size() / 2;
    const int window = rate / 100;
    int stretches = 0;
    int quiet_ms = gap_ms;
    for (qsizetype start = 0; start + window <= count; start += window) {
        int peak = 0;
        for (int i = 0; i < window; ++i) peak = std::max(peak, std::abs(int{samples[start + i]}));
        if (peak > floor) {
            if (quiet_ms >= gap_ms) ++stretches;
            quiet_ms = 0;
        } else {
            quiet_ms += 10;
        }
    }
    return stretches;
}

int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TEST(StationCalloutsTest, SettingsAreKeptInTheSettingsFileAcrossARestart) {
    QTemporaryDir folder;
    {
        Station station(SimStationServices(folder));
        station.Start();
        CalloutsGroup& group = *station.main_window().callouts;
        // First run: the defaults.
        EXPECT_TRUE(group.callouts_on->isChecked());
        EXPECT_EQ(group.callout_volume->value(), 80);
        EXPECT_TRUE(group.kind_boxes[size_t(CalloutKind::battery)]->isChecked());
        EXPECT_FALSE(group.kind_boxes[size_t(CalloutKind::altitude)]->isChecked());
        EXPECT_DOUBLE_EQ(group.cell_volts->value(), 3.5);
        EXPECT_FALSE(group.speak_replay->isChecked());

        group.callouts_on->setChecked(false);
        group.callout_volume->setValue(35);
        group.kind_boxes[size_t(CalloutKind::arm)]->setChecked(false);
        group.kind_boxes[size_t(CalloutKind::altitude)]->setChecked(true);
        group.cell_volts->setValue(3.6);
        group.altitude_step->setValue(25);
        group.speak_replay->setChecked(true);
        EXPECT_FALSE(station.speaker().monitor().settings().enabled);  // applied at once
        station.main_window().close();
    }
    Station station(SimStationServices(folder));
    CalloutsGroup& group = *station.main_window().callouts;
    EXPECT_TRUE(group.callouts_on->isChecked());  // nothing is read before the first show
    station.Start();
    EXPECT_FALSE(group.callouts_on->isChecked());
    EXPECT_EQ(group.callout_volume->value(), 35);
    EXPECT_FALSE(group.kind_boxes[size_t(CalloutKind::arm)]->isChecked());
    EXPECT_TRUE(group.kind_boxes[size_t(CalloutKind::altitude)]->isChecked());
    EXPECT_NEAR(group.cell_volts->value(), 3.6, 1e-6);
    EXPECT_EQ(group.altitude_step->value(), 25);
    EXPECT_TRUE(group.speak_replay->isChecked());
    const CalloutSettings applied = station.speaker().monitor().settings();
    EXPECT_FALSE(applied.enabled);
    EXPECT_EQ(applied.volume, 35);
    EXPECT_TRUE(applied.kinds[size_t(CalloutKind::altitude)]);
    station.main_window().close();
}

TEST(StationCalloutsTest, ArmingAModeChangeAndADisconnectAreSpokenInOrder) {
    QTemporaryDir folder;
    const QString sound = folder.filePath("callouts.raw");
    AudioDriver driver("disk", sound);
    // The callouts' clock runs with the real one and can be moved ahead.
    int64_t ahead_ms = 0;
    StationServices services = SimStationServices(folder);
    services.now_ms = [&] { return SteadyMs() + ahead_ms; };
    QStringList said;
    {
        Station station(std::move(services));
        QObject::connect(&station.speaker(), &CalloutSpeaker::Speaking, &station,
                         [&](const QString& text) { said.append(text); });
        station.Start();
        CalloutsGroup& group = *station.main_window().callouts;
        EXPECT_FALSE(group.callout_status->text().contains("off"))
            << group.callout_status->text().toStdString();
        ASSERT_TRUE(ConnectToSim(station));
        ProcessFor(1000);

        station.main_window().telemetry->ARM1->trigger();
        ASSERT_TRUE(test::ProcessUntil([&] { return said.size() == 1; }));
        ProcessFor(1500);  // spoken, then a pause
        station.main_window().measurements->FlightModeClick(5);
        ASSERT_TRUE(test::ProcessUntil([&] { return said.size() == 2; }));
        ProcessFor(2000);

        station.link_group().Button1->click();  // disconnect in flight, on purpose
        ASSERT_TRUE(test::ProcessUntil([&] { return said.size() == 3; }));
        ahead_ms += 3500;  // its silence is no lost link
        ProcessFor(1500);
        EXPECT_EQ(group.callout_status->text(), "Said: Disconnected");
        EXPECT_EQ(said, (QStringList{"Armed", "Mode: return", "Disconnected"}));
        station.main_window().close();
    }
    QFile file(sound);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(SoundStretches(file.readAll(), 22050), 3);
}

TEST(StationCalloutsTest, WithoutASoundOutputTheStationRunsAndSaysCalloutsAreOff) {
    QTemporaryDir folder;
    AudioDriver driver("no-such-driver");
    QStringList messages;
    Station station(SimStationServices(folder, [&](const QString& m) { messages.append(m); }));
    station.Start();
    const QString status = station.main_window().callouts->callout_status->text();
    EXPECT_TRUE(status.startsWith("No sound output (")) << status.toStdString();
    EXPECT_TRUE(status.endsWith("callouts are off.")) << status.toStdString();
    ASSERT_TRUE(ConnectToSim(station));
    station.main_window().telemetry->ARM1->trigger();
    EXPECT_TRUE(test::ProcessUntil([&] { return station.link().telemetry.armed != 0; }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    station.main_window().close();
}

// A flight log of 25 records (2.5 s): a mode heard, the board armed at
// record 2, the mode changed to RETURN at record 5, the rest quiet.
QString WriteFlightLog(const QTemporaryDir& folder) {
    const auto navigation = [](uint8_t mode) {
        return EncodeFrame(msg::kNavigation, {0, 0, 0, 0, 0, 100, 20, 0, 0, mode, 0});
    };
    std::vector<std::vector<uint8_t>> records(25);
    records[0] = navigation(2);
    records[1] = EncodeFrame(msg::kArmState, {0});
    records[2] = EncodeFrame(msg::kArmState, {1});
    records[5] = navigation(5);
    QByteArray bytes;
    for (const auto& payload : records) {
        bytes.append(char(0x55));
        bytes.append(char(payload.size() >> 8));
        bytes.append(char(payload.size() & 0xFF));
        bytes.append(reinterpret_cast<const char*>(payload.data()), qsizetype(payload.size()));
    }
    const QString path = folder.filePath("log_1.qlog");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
}

TEST(StationCalloutsTest, AReplaySpeaksOnlyWhenSpeakDuringReplayIsTicked) {
    for (const bool speak : {false, true}) {
        QTemporaryDir folder;
        const QString log = WriteFlightLog(folder);
        ASSERT_FALSE(log.isEmpty());
        Station station(SimStationServices(folder));
        QStringList said;
        QObject::connect(&station.speaker(), &CalloutSpeaker::Speaking, &station,
                         [&](const QString& text) { said.append(text); });
        station.Start();
        station.main_window().callouts->speak_replay->setChecked(speak);
        LogRecorder& recorder = station.recorder();
        recorder.Open(log.toStdString());
        recorder.Play();
        ASSERT_TRUE(recorder.Playing());
        ASSERT_TRUE(test::ProcessUntil([&] { return !recorder.Playing(); }));
        EXPECT_EQ(station.link().telemetry.flight_mode, 5);  // the replay went through
        ProcessFor(1500);                                    // the last callout may follow
        const QStringList expected = speak ? QStringList{"Armed", "Mode: return"} : QStringList{};
        EXPECT_EQ(said, expected) << "speak during replay " << speak;
        station.main_window().close();
    }
}

}  // namespace
}  // namespace sky::console
