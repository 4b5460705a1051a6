#include "console/sim_bridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/capture_port.h"
#include "link/message_types.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* kExample = "$FD,0.1,0,0,10,-5,90,55.0,73.0,120,0,0,1.5\n";

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

class SimBridgeTest : public ::testing::Test {
protected:
    SimBridgeTest() { link.flags.connected = true; }

    TSimOutcome Feed(std::string_view text, bool enabled = true) {
        const Bytes bytes(text.begin(), text.end());
        return bridge.OnDatagram(bytes, enabled, link, builder);
    }

    TLinkState link;
    TLinkStats stats;
    CapturePort port;
    TPacketBuilder builder{stats, &port};
    TSimBridge bridge;
};

TEST_F(SimBridgeTest, TheExampleDatagramIsScaledIntoTheSample) {
    const TSimOutcome outcome = Feed(kExample);
    EXPECT_EQ(outcome.kind, SimDatagram::flight_data);
    const TSimSample expected{.rate1 = 82,
                              .roll = 100,
                              .pitch = -50,
                              .heading = 900,
                              .latitude = 550000000,
                              .longitude = 730000000,
                              .altitude = 120,
                              .value12 = 15};
    EXPECT_EQ(bridge.sample(), expected);
    // The main window's attitude follows the simulator.
    EXPECT_TRUE(outcome.attitude_changed);
    EXPECT_EQ(link.telemetry.roll, 100);
    EXPECT_EQ(link.telemetry.pitch, -50);
    EXPECT_EQ(link.telemetry.yaw, 900);
    EXPECT_EQ(link.telemetry.att_extra, 300);
}

TEST_F(SimBridgeTest, TwoDatagramsGiveOneSetForTheBoardAndTwoReplies) {
    const TSimOutcome first = Feed(kExample);
    EXPECT_FALSE(first.board_sent);
    EXPECT_TRUE(port.bytes.empty());
    ASSERT_TRUE(first.reply);
    const TSimOutcome second = Feed(kExample);
    EXPECT_TRUE(second.board_sent);
    ASSERT_TRUE(second.reply);
    const Bytes expected = Concat({
        EncodeFrame(msg::kSimSensors1, {0, 82, 0, 0, 0, 0, 0, 100, 0xFF, 0xCE, 0x03, 0x84}),
        EncodeFrame(msg::kSimSensors2,
                    {1, 9, 0x20, 0xC8, 0x55, 0x80, 0x2B, 0x82, 0xEA, 0x80, 0, 120}),
        EncodeFrame(msg::kSimSensors3, {0, 0, 0, 120, 0, 0, 0, 15}),
    });
    EXPECT_EQ(port.Take(), expected);
    // The third starts the next pair.
    EXPECT_FALSE(Feed(kExample).board_sent);
    EXPECT_TRUE(Feed(kExample).board_sent);
}

TEST_F(SimBridgeTest, PitchAndYawRatesGoToTheBoardWithTheirSignsTurned) {
    Feed("$FD,0,0.1,-0.2,0,0,0,0,0,0,0,0,0\n");
    Feed("$FD,0,0.1,-0.2,0,0,0,0,0,0,0,0,0\n");
    const Bytes frames = port.Take();
    const Bytes first =
        EncodeFrame(msg::kSimSensors1, {0, 0, 0xFF, 0xAE, 0, 164, 0, 0, 0, 0, 0, 0});
    ASSERT_GE(frames.size(), first.size());
    EXPECT_EQ(Bytes(frames.begin(), frames.begin() + first.size()), first);  // -82 and +164
}

TEST(SimReply, ServoOutputsAndSimulatorInputs) {
    struct Case {
        std::array<int32_t, 4> m;
        std::array<int16_t, 3> sim_in;
        const char* line;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0}, "0;0;0.5;0;0.0;0.0;0.0;\n"},
        {{600, 0, 1200, 0}, {0, 0, 0}, "0.5;0;1;0;0.0;0.0;0.0;\n"},
        {{0, 0, -1200, 0}, {0, 0, 0}, "0;0;0;0;0.0;0.0;0.0;\n"},
        {{-1200, 600, 300, -300}, {5, 10, 3}, "-1;-0.5;0.625;-0.25;0.5;1.0;-0.3;\n"},
        // Beyond the gauges' range the outputs count as full deflection.
        {{2000, -5000, 1300, 1}, {-15, 0, -7}, "1;1;1;0.000833;-1.5;0.0;0.7;\n"},
    };
    for (const Case& c : cases) {
        TTelemetry t;
        std::copy(c.m.begin(), c.m.end(), t.M.begin());
        t.sim_in = c.sim_in;
        EXPECT_EQ(SimReplyLine(t), c.line);
    }
    TTelemetry t;
    t.sim_in = {15, 0, 0};
    EXPECT_EQ(SimInputText(t), "1.5;");
}

TEST_F(SimBridgeTest, TheReplyCarriesTheBoardsOutputs) {
    link.telemetry.M[0] = 600;
    link.telemetry.M[2] = 1200;
    link.telemetry.sim_in = {5, 10, 0};
    const TSimOutcome outcome = Feed(kExample);
    ASSERT_TRUE(outcome.reply);
    EXPECT_EQ(*outcome.reply, "0.5;0;1;0;0.5;1.0;0.0;\n");
}

TEST_F(SimBridgeTest, ANonNumberEndsTheDatagramWithoutReply) {
    Feed(kExample);
    const TSimOutcome outcome = Feed("$FD,0.2,0.3,-0.1,level,20,180,1,2,3,4,5,6\n");
    EXPECT_EQ(outcome.kind, SimDatagram::bad_flight_data);
    EXPECT_FALSE(outcome.reply);
    EXPECT_FALSE(outcome.attitude_changed);
    EXPECT_FALSE(outcome.board_sent);
    TSimSample expected = bridge.sample();
    expected.rate1 = 164;
    expected.rate2 = 247;
    expected.rate3 = -82;
    expected.roll = 100;  // from the example, like everything after field 3
    EXPECT_EQ(bridge.sample(), expected);
    EXPECT_EQ(bridge.sample().heading, 900);
    EXPECT_EQ(bridge.fd_count(), 2);  // counted all the same
    EXPECT_TRUE(port.bytes.empty());
    // A non-number does not count in the board's every-second pacing: the
    // next good datagram completes the pair.
    EXPECT_TRUE(Feed(kExample).board_sent);
}

TEST(SimParse, FieldsAreReadOnlyWhenComplete) {
    struct Case {
        const char* text;
        bool numbers;
        TSimSample sample;
    };
    const Case cases[] = {
        // A last field without its end is not read.
        {"$FD,0.1,0.2", true, {.rate1 = 82}},
        // Fields after the twelfth are ignored, numbers or not.
        {"$FD,0,0,0,0,0,0,0,0,0,0,0,2.5,x,\n", true, {.value12 = 25}},
        // Exact decimals: 2.3 degrees is 23 tenths; -0.05 truncates to 0.
        {"$FD,0,0,0,2.3,-0.05,359.99\n", true, {.roll = 23, .heading = 3599}},
        // An empty field is no number: here the seventh, between "," and the line feed.
        {"$FD,0,0,0,2.3,-0.05,359.99,\n", false, {.roll = 23, .heading = 3599}},
        {"$FD,,1\n", false, {}},
        {"$FD,1e999,\n", false, {}},
        {"$FD,nan,\n", false, {}},
        {"$FD,0,0,0,0x10,\n", false, {}},
        // Values beyond a field's width are held at its limits.
        {"$FD,100,-100,0,9999,-4000,0,-300,300,40000,0,0,-5000,\n",
         true,
         {.rate1 = 32767,
          .rate2 = -32768,
          .roll = 32767,
          .pitch = -32768,
          .latitude = INT32_MIN,
          .longitude = INT32_MAX,
          .altitude = 32767,
          .value12 = -32768}},
        // Line feeds separate fields as commas do; blanks around a number are fine.
        {"xx$FD\n 1 \n2\n", true, {.rate1 = 823, .rate2 = 1647}},
    };
    for (const Case& c : cases) {
        TSimSample sample;
        EXPECT_EQ(ParseFlightData(c.text, sample), c.numbers) << c.text;
        EXPECT_EQ(sample, c.sample) << c.text;
    }
}

TEST_F(SimBridgeTest, WithoutSimulationTheDataIsCountedButGoesNowhere) {
    const TSimOutcome outcome = Feed(kExample, /*enabled=*/false);
    EXPECT_EQ(outcome.kind, SimDatagram::flight_data);
    EXPECT_EQ(bridge.sample().roll, 100);
    EXPECT_FALSE(outcome.reply);
    EXPECT_FALSE(outcome.attitude_changed);
    EXPECT_EQ(link.telemetry.roll, 0);
    Feed(kExample, false);
    EXPECT_TRUE(port.bytes.empty());
    EXPECT_EQ(bridge.fd_count(), 2);
}

TEST_F(SimBridgeTest, WithoutTheBoardFlightGearStillGetsItsReply) {
    link.flags.connected = false;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Feed(kExample).reply);
    EXPECT_TRUE(port.bytes.empty());
    // Connected again, the pacing starts afresh: the first set after two.
    link.flags.connected = true;
    EXPECT_FALSE(Feed(kExample).board_sent);
    EXPECT_TRUE(Feed(kExample).board_sent);
}

TEST_F(SimBridgeTest, OnlyTheFirstKilobyteUpToAZeroByteIsText) {
    std::string hidden(simbridge::kMaxDatagram, ' ');
    hidden += kExample;
    EXPECT_EQ(Feed(hidden).kind, SimDatagram::ignored);
    std::string cut = "$FD,0.1,";
    cut += '\0';
    cut += "0.2,0.3,\n";
    EXPECT_EQ(Feed(cut).kind, SimDatagram::flight_data);
    EXPECT_EQ(bridge.sample(), TSimSample{.rate1 = 82});
    EXPECT_EQ(Feed("hello\n").kind, SimDatagram::ignored);
    EXPECT_EQ(bridge.fd_count(), 1);
}

TEST_F(SimBridgeTest, LinkStatusCountsFlightDataPerSecond) {
    for (int i = 0; i < 24; ++i) Feed(kExample, i % 2 == 0);
    Feed("$FD,x,\n");  // a bad one is a datagram all the same
    Feed("$MP");       // a relay is not flight data
    EXPECT_EQ(bridge.TakeLinkStatus(), "Link 25 pps");
    EXPECT_EQ(bridge.TakeLinkStatus(), "No Link");
    EXPECT_EQ(SimLinkText(1), "Link 1 pps");
}

Bytes RelayDatagramBytes(uint8_t type, uint8_t index) {
    // Marker, a spare byte, type, index, then the mission line as stored in
    // files: command 0, jump 0, two spare bytes, p1 = -33.5e7 (lat),
    // p2 = -70.25e7 (lon), p3 = 50 (alt), p4 = -2, all little-endian.
    return {'$',  'M',  'P',  type, index, 0, 0, 0, 0, 0x40, 0x4E, 0x08, 0xEC,  // -335000000
            0x60, 0xB3, 0x20, 0xD6,                                             // -702500000
            50,   0,    0xFE, 0xFF};
}

TEST_F(SimBridgeTest, RelayedMissionLineIsTheMissionWriteMessage) {
    const Bytes datagram = RelayDatagramBytes(msg::kMissionItemWrite, 3);
    ASSERT_EQ(datagram.size(), simbridge::kRelaySize);
    link.flags.connected = false;  // the relay does not wait for anything
    const TSimOutcome outcome = bridge.OnDatagram(datagram, /*enabled=*/false, link, builder);
    EXPECT_EQ(outcome.kind, SimDatagram::relay);
    EXPECT_FALSE(outcome.reply);
    const Bytes expected =
        EncodeFrame(msg::kMissionItemWrite,
                    {3, 0, 0, 0xEC, 0x08, 0x4E, 0x40, 0xD6, 0x20, 0xB3, 0x60, 0, 50, 0xFF, 0xFE});
    EXPECT_EQ(port.Take(), expected);
    EXPECT_EQ(bridge.fd_count(), 0);
}

TEST_F(SimBridgeTest, ShortRelayDatagramsAreIgnored) {
    Bytes datagram = RelayDatagramBytes(40, 1);
    datagram.pop_back();
    EXPECT_EQ(bridge.OnDatagram(datagram, true, link, builder).kind, SimDatagram::ignored);
    EXPECT_EQ(Feed("$MP").kind, SimDatagram::ignored);
    EXPECT_TRUE(port.bytes.empty());
    // Any type goes through as it is; bytes after the line are not looked at.
    datagram = RelayDatagramBytes(40, 1);
    datagram.push_back(0x77);
    EXPECT_EQ(bridge.OnDatagram(datagram, true, link, builder).kind, SimDatagram::relay);
    const Bytes frame = port.Take();
    ASSERT_GE(frame.size(), 5u);
    EXPECT_EQ(frame[2], 40);
    EXPECT_EQ(frame[3], 1);
}

}  // namespace
}  // namespace sky::console
