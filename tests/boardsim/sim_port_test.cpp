// The "SIM" port under a real event loop: a version request written to it is
// answered through RxChar and Read, never from inside Write.
#include "boardsim/sim_port.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include "link/capture_port.h"
#include "link/link.h"
#include "link/message_types.h"

namespace sky {
namespace {

TEST(SimPortTest, AnswersAsynchronouslyThroughTheReceivePath) {
    sim::BoardOptions options;
    options.build = 6200;
    SimPort port(options);
    QSignalSpy rx(&port, &LinkPort::RxChar);
    QString error;
    ASSERT_TRUE(port.Open(&error));
    EXPECT_TRUE(port.IsOpen());

    TLink station;
    station.builder.SetPort(&port);
    station.builder.BeginPacket();
    station.builder.PutByte(msg::kRequestVersion);
    station.builder.SendPacket();
    EXPECT_EQ(rx.count(), 0);  // nothing from inside Write
    EXPECT_EQ(port.BytesAvailable(), 0);

    for (int i = 0; i < 100 && !station.flags.version_ok; ++i) {
        QTest::qWait(20);
        uint8_t chunk[250];
        for (int64_t n; (n = port.Read(chunk, sizeof chunk)) > 0;) {
            station.Feed(std::span<const uint8_t>(chunk, static_cast<size_t>(n)));
        }
    }
    EXPECT_GE(rx.count(), 1);
    EXPECT_TRUE(station.flags.version_ok);
    EXPECT_EQ(station.telemetry.fw_version.build, 6200);

    // Telemetry keeps coming on the timer once a rate is set.
    station.builder.BeginPacket();
    station.builder.PutByte(msg::kRateAttitude);
    station.builder.PutByte(0);
    station.builder.SendPacket();
    const int before = rx.count();
    EXPECT_TRUE(rx.wait(2000));
    EXPECT_GT(rx.count(), before);
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.BytesAvailable(), 0);
}

// The setting "Sim faults" sets the in-process board up; a text that does not
// parse keeps the port closed and says why.
TEST(SimPortTest, TakesItsBoardOptionsFromText) {
    std::unique_ptr<SimPort> bad = MakeSimPort("--drop-received-every 1");
    QString error;
    EXPECT_FALSE(bad->Open(&error));
    EXPECT_FALSE(bad->IsOpen());
    EXPECT_TRUE(error.contains("Sim faults")) << error.toStdString();
    EXPECT_TRUE(error.contains("--drop-received-every needs a whole number"))
        << error.toStdString();

    std::unique_ptr<SimPort> port = MakeSimPort("--build 6201 --drop-received-every 2");
    ASSERT_TRUE(port->Open(&error));
    TLink station;
    station.builder.SetPort(port.get());
    for (int sent = 0; sent < 2; ++sent) {
        station.builder.BeginPacket();
        station.builder.PutByte(msg::kRequestVersion);
        station.builder.SendPacket();
    }
    for (int i = 0; i < 100 && station.stats.good_frames == 0; ++i) {
        QTest::qWait(20);
        uint8_t chunk[250];
        for (int64_t n; (n = port->Read(chunk, sizeof chunk)) > 0;) {
            station.Feed(std::span<const uint8_t>(chunk, static_cast<size_t>(n)));
        }
    }
    EXPECT_EQ(station.telemetry.fw_version.build, 6201);
    EXPECT_EQ(station.stats.good_frames, 1u);  // the second request was ignored
}

}  // namespace
}  // namespace sky
