// The link's clock without a window or a port: statistics texts, the request
// burst until the board identifies itself, the silent-board warning, the
// echo guard countdown and the requests for the board's home.
#include "console/link_supervisor.h"

#include <gtest/gtest.h>

#include "link/capture_port.h"
#include "link/message_types.h"

namespace sky::console {
namespace {

std::vector<uint8_t> Frames(std::initializer_list<std::vector<uint8_t>> frames) {
    std::vector<uint8_t> out;
    for (const auto& f : frames) out.insert(out.end(), f.begin(), f.end());
    return out;
}

const std::vector<uint8_t> kAttitude = EncodeFrame(msg::kAttitude, {0, 10, 0, 20, 0, 30, 0, 0});
// Firmware 1.2 build 6100: identifies the board without the outdated warning.
const std::vector<uint8_t> kVersion = EncodeFrame(msg::kFirmwareVersion, {0, 1, 0, 2, 0x17, 0xD4});

class LinkSupervisorTest : public ::testing::Test {
protected:
    LinkSupervisorTest() {
        link.builder.SetPort(&port);
        link.flags.connected = true;
        supervisor.Connected();
    }

    TLink link;
    CapturePort port;
    LinkSupervisor supervisor{link};
};

TEST_F(LinkSupervisorTest, SecondTickGivesTheStatisticsTexts) {
    link.flags.version_ok = true;  // keep the poll out of the packet count
    const auto frames = Frames({kAttitude, kAttitude, kAttitude});
    link.Feed(frames);
    for (int i = 0; i < 2; ++i) SendCommand(link.builder, 42, {});
    LinkSecondTexts texts = supervisor.SecondTick();
    EXPECT_EQ(texts.bitrate, "Bitrate " + std::to_string(frames.size() * 8) + " bps");
    EXPECT_EQ(texts.packets, "IN 3pps OUT 2pps");
    EXPECT_EQ(supervisor.total_bytes(), frames.size());

    texts = supervisor.SecondTick();
    EXPECT_EQ(texts.bitrate, "Bitrate 0 bps");
    EXPECT_EQ(texts.packets, "IN 0pps OUT 0pps");
}

TEST_F(LinkSupervisorTest, PollRepeatsUntilTheVersionArrivesAndFollowsTheRateSelectors) {
    supervisor.SetRateSource([] {
        TelemetryRateItems rates;
        rates.attitude = 4;    // "10"
        rates.radio_in = 0;    // "off"
        rates.servo_out = -1;  // no selection: not sent
        return rates;
    });
    const auto burst = Frames({EncodeFrame(0xA8, {}), EncodeFrame(0x98, {}), EncodeFrame(0x81, {}),
                               EncodeFrame(32, {0}), EncodeFrame(30, {20}), EncodeFrame(33, {4}),
                               EncodeFrame(34, {4}), EncodeFrame(36, {9}), EncodeFrame(42, {})});
    supervisor.SecondTick();
    EXPECT_EQ(port.Take(), burst);
    supervisor.SecondTick();
    EXPECT_EQ(port.Take(), burst);
    link.Feed(kVersion);
    ASSERT_TRUE(link.flags.version_ok);
    supervisor.SecondTick();
    EXPECT_TRUE(port.Take().empty());
}

TEST_F(LinkSupervisorTest, NoPollWhileDisconnectedOrDuringFirmwareUpdate) {
    for (const auto& [connected, fw_busy] : {std::pair{false, false}, std::pair{true, true}}) {
        link.flags.connected = connected;
        link.flags.fw_busy = fw_busy;
        supervisor.HandshakePoll();
        supervisor.SecondTick();
        EXPECT_TRUE(port.Take().empty()) << connected << fw_busy;
    }
}

TEST_F(LinkSupervisorTest, SilentBoardIsShownAfterThreeSecondsUntilFramesArriveAgain) {
    link.Feed(kAttitude);
    EXPECT_EQ(supervisor.SecondTick().silence, "");
    link.telemetry.armed = 1;  // shown in flight as on the ground
    EXPECT_EQ(supervisor.SecondTick().silence, "");
    EXPECT_EQ(supervisor.SecondTick().silence, "");
    EXPECT_EQ(supervisor.SecondTick().silence, "No data from the board (3 s)");
    EXPECT_EQ(supervisor.SecondTick().silence, "No data from the board (4 s)");
    // Bytes that form no good frame are no sign of life.
    const std::vector<uint8_t> noise(40, 0x55);
    link.Feed(noise);
    EXPECT_EQ(supervisor.SecondTick().silence, "No data from the board (5 s)");
    link.Feed(kAttitude);
    EXPECT_EQ(supervisor.SecondTick().silence, "");
    EXPECT_EQ(supervisor.silent_seconds(), 0);
}

TEST_F(LinkSupervisorTest, SilenceIsNotShownWhileDisconnectedAndRestartsOnConnect) {
    for (int i = 0; i < 5; ++i) supervisor.SecondTick();
    ASSERT_EQ(supervisor.silent_seconds(), 5);
    link.flags.connected = false;
    EXPECT_EQ(supervisor.SecondTick().silence, "");
    link.flags.connected = true;
    supervisor.Connected();
    EXPECT_EQ(supervisor.SecondTick().silence, "");
    EXPECT_EQ(supervisor.silent_seconds(), 1);
}

TEST_F(LinkSupervisorTest, TenthTickCountsTheEchoGuardDownToZero) {
    link.flags.ConfigEchoGuard = 2;
    for (int i = 0; i < 3; ++i) supervisor.TenthTick();
    EXPECT_EQ(link.flags.ConfigEchoGuard, 0);
}

TEST_F(LinkSupervisorTest, TenthTickSetsBothTickFlags) {
    EXPECT_FALSE(link.flags.TickFlag);
    EXPECT_FALSE(link.flags.ConfigTickFlag);
    supervisor.TenthTick();
    EXPECT_TRUE(link.flags.TickFlag);
    EXPECT_TRUE(link.flags.ConfigTickFlag);
    link.flags.TickFlag = false;        // a paced sender took it
    link.flags.ConfigTickFlag = false;  // what a camera mount slider does when it sends
    supervisor.TenthTick();
    EXPECT_TRUE(link.flags.TickFlag);
    EXPECT_TRUE(link.flags.ConfigTickFlag);
}

// ---- The board's home ----

const std::vector<uint8_t> kHomeRequest = EncodeFrame(msg::kRequestConfigBlock, {block::kHome});
const std::vector<uint8_t> kHomeBlock =
    EncodeFrame(msg::kConfigBlock, {block::kHome, 0x21, 0x3B, 0x5A, 0x40, 0x16, 0x6C, 0x2A, 0x20});

// Tenth ticks; the frames sent meanwhile, as a count of home requests.
int HomeRequestsSent(LinkSupervisor& supervisor, CapturePort& port, int tenths) {
    int sent = 0;
    for (int i = 0; i < tenths; ++i) {
        supervisor.TenthTick();
        if (port.Take() == kHomeRequest) ++sent;
    }
    return sent;
}

TEST_F(LinkSupervisorTest, TheHomeIsAskedForOnceTheBoardIdentifiesItselfAndAgainUntilItArrives) {
    EXPECT_EQ(HomeRequestsSent(supervisor, port, 30), 0);  // not identified yet
    link.Feed(kVersion);
    supervisor.TenthTick();
    EXPECT_EQ(port.Take(), kHomeRequest);
    // Unanswered: again after each second, three sends in all, then no more.
    EXPECT_EQ(HomeRequestsSent(supervisor, port, 9), 0);
    EXPECT_EQ(HomeRequestsSent(supervisor, port, 1), 1);
    EXPECT_EQ(HomeRequestsSent(supervisor, port, 10), 1);
    EXPECT_EQ(HomeRequestsSent(supervisor, port, 50), 0);

    // Answered at once: nothing more is sent.
    link.flags.version_ok = false;
    supervisor.Connected();
    link.Feed(kVersion);
    EXPECT_EQ(HomeRequestsSent(supervisor, port, 1), 1);
    link.Feed(kHomeBlock);
    supervisor.HomeArrived();
    EXPECT_EQ(HomeRequestsSent(supervisor, port, 50), 0);
}

TEST_F(LinkSupervisorTest, TheHomeIsAskedForAgainWhenTheBoardArmsAndWhenTheWindowAsks) {
    link.Feed(kVersion);
    supervisor.TenthTick();
    port.Take();
    supervisor.HomeArrived();
    // Armed: the board may have taken its home there.
    auto report_armed = [&](bool armed) {
        link.telemetry.armed = armed ? 1 : 0;
        supervisor.ArmStateArrived();
        return port.Take() == kHomeRequest;
    };
    EXPECT_TRUE(report_armed(true));
    EXPECT_EQ(HomeRequestsSent(supervisor, port, 30), 2);  // unanswered: twice more
    EXPECT_FALSE(report_armed(true));                        // still armed: no new occasion
    EXPECT_EQ(HomeRequestsSent(supervisor, port, 30), 0);
    // Disarmed and armed again between two ticks: still an occasion.
    EXPECT_FALSE(report_armed(false));
    EXPECT_TRUE(report_armed(true));
    supervisor.HomeArrived();
    // The mission window opened: asked at once.
    supervisor.AskHome();
    EXPECT_EQ(port.Take(), kHomeRequest);
    supervisor.HomeArrived();
    EXPECT_EQ(HomeRequestsSent(supervisor, port, 30), 0);
}

TEST_F(LinkSupervisorTest, TheHomeIsNotAskedForWithoutALinkNorDuringAFirmwareUpdate) {
    for (const auto& [connected, fw_busy] : {std::pair{false, false}, std::pair{true, true}}) {
        SCOPED_TRACE(connected ? "firmware update" : "disconnected");
        supervisor.Connected();
        link.flags.version_ok = true;
        link.flags.connected = connected;
        link.flags.fw_busy = fw_busy;
        supervisor.AskHome();
        link.telemetry.armed = 1;
        supervisor.ArmStateArrived();
        EXPECT_EQ(HomeRequestsSent(supervisor, port, 30), 0);
        EXPECT_TRUE(port.Take().empty());
        link.telemetry.armed = 0;
    }
    // A request left waiting when the link goes is not sent on the next one.
    link.flags = {};
    link.flags.connected = true;
    supervisor.Connected();
    supervisor.AskHome();
    EXPECT_EQ(port.Take(), kHomeRequest);
    link.flags.connected = false;
    supervisor.TenthTick();
    link.flags.connected = true;
    EXPECT_EQ(HomeRequestsSent(supervisor, port, 30), 0);
}

}  // namespace
}  // namespace sky::console
