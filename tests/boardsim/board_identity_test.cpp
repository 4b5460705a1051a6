// Handshake, telemetry rates, the flight pattern and the stored blocks, each
// checked through the station's own decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "base/board_codes.h"
#include "link/message_types.h"
#include "tests/boardsim/station.h"

namespace sky::sim::test {
namespace {

// Length of one degree of latitude. A degree of longitude is shorter by the cosine of the
// latitude.
constexpr double kMetresPerDegree = 111320.0;

// Treats the ground as flat, which is accurate enough over the few hundred metres flown here. It
// needs a home position in the telemetry, so home must have been reported first.
double DistanceFromHome(const TTelemetry& t) {
    const double north = (t.vehicle_lat - t.home_lat) * kMetresPerDegree;
    const double east = (t.vehicle_lon - t.home_lon) * kMetresPerDegree *
                        std::cos(t.home_lat * 3.14159265358979 / 180);
    return std::hypot(north, east);
}

void HandshakeBurst(Station& s) {
    s.Send(msg::kRequestCurrentModel);
    s.Send(msg::kRequestBoardConfig);
    s.Send(msg::kRequestVersion);
    // Rate code 9 asks for each of these streams once a second.
    for (uint8_t type : {32, 30, 31, 33, 34, 36}) s.Send(type, {9});
    s.Send(msg::kModelNamesRequest);
}

TEST(BoardHandshake, AnswersThePollBurst) {
    Station s;
    HandshakeBurst(s);
    EXPECT_TRUE(s.link.flags.version_ok);
    EXPECT_EQ(s.link.telemetry.fw_version, (TFirmwareVersion{2, 0, 6088}));
    EXPECT_TRUE(s.received.warnings.empty());
    // One index byte and a name padded with spaces to ten characters. The list of names below has
    // no index bytes: 60 bytes are six names of ten, so the second starts at byte 10.
    ASSERT_EQ(s.received.model.size(), 11u);
    EXPECT_EQ(s.received.model[0], 0);
    EXPECT_EQ(std::string(s.received.model.begin() + 1, s.received.model.end()), "Plane     ");
    ASSERT_EQ(s.received.names.size(), 60u);
    EXPECT_EQ(std::string(s.received.names.begin() + 10, s.received.names.begin() + 20),
              "Wing      ");
    EXPECT_EQ(s.received.board_config, (Bytes{0, 50, 100, 100, 100, 100}));
}

TEST(BoardHandshake, ConfiguredOldBuildDrawsTheWarning) {
    Station s(WithBuild(5000));
    HandshakeBurst(s);
    ASSERT_EQ(s.received.warnings.size(), 1u);
    EXPECT_NE(s.received.warnings[0].find("2.0.5000"), std::string::npos);
}

TEST(BoardHandshake, ModelSelectionAndBoardConfigPerModel) {
    Station s;
    s.Send(msg::kSelectModel, {2});
    // The write goes to the model selected just before. Model 0 still shows its defaults further
    // down, so the settings are kept per model.
    s.Send(msg::kBoardConfigWrite, {0x0B, 29, 57, 150, 1, 200});
    s.Send(msg::kRequestCurrentModel);
    s.Send(msg::kRequestBoardConfig);
    EXPECT_EQ(s.received.model[0], 2);
    EXPECT_EQ(s.received.board_config, (Bytes{0x0B, 29, 57, 150, 1, 200}));
    s.Send(msg::kSelectModel, {0});
    s.Send(msg::kRequestBoardConfig);
    EXPECT_EQ(s.received.board_config, (Bytes{0, 50, 100, 100, 100, 100}));
    // Six names make 0 to 5 the valid models, so 6 is the first one out of range.
    s.Send(msg::kSelectModel, {6});  // no such model: unchanged
    s.Send(msg::kRequestCurrentModel);
    EXPECT_EQ(s.received.model[0], 0);
}

TEST(BoardHandshake, RestoreDefaultsNeedsTheConfirmationCode) {
    Station s;
    // Values unlike the defaults, so that the read-back tells a refused restore from one that was
    // carried out.
    s.Send(msg::kBoardConfigWrite, {1, 2, 3, 4, 5, 6});
    // Differs from the right code in the lowest bit alone, so a comparison that skipped the last
    // byte would be caught. Both codes are sent high byte first.
    const uint32_t wrong = kDefaultRestoreDefaultsCode ^ 1;
    s.Send(msg::kRestoreDefaults,
           {uint8_t(wrong >> 24), uint8_t(wrong >> 16), uint8_t(wrong >> 8), uint8_t(wrong)});
    s.Send(msg::kRequestBoardConfig);
    EXPECT_EQ(s.received.board_config, (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_NE(s.received.text.find("refused"), std::string::npos);
    const uint32_t code = kDefaultRestoreDefaultsCode;
    s.Send(msg::kRestoreDefaults,
           {uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8), uint8_t(code)});
    s.Send(msg::kRequestBoardConfig);
    EXPECT_EQ(s.received.board_config, (Bytes{0, 50, 100, 100, 100, 100}));
}

TEST(BoardTelemetry, RatesGovernHowOftenEachMessageComes) {
    const struct {
        uint8_t code;
        int per_second;
    } cases[] = {{0, 10}, {1, 5}, {4, 2}, {9, 1}, {20, 0}};
    // A code c up to 9 gives 10 / (c + 1) messages a second: code 4 gives 10 / 5 = 2. Code 20
    // switches the stream off.
    for (const auto& c : cases) {
        for (uint8_t type : {30, 31, 32, 33, 34, 36}) {
            // A new station for each pair, so the count starts from zero.
            Station s;
            s.Send(type, {c.code});
            s.Advance(1000);
            EXPECT_EQ(s.received.telemetry[type], c.per_second)
                << "type " << int(type) << " code " << int(c.code);
        }
    }
}

TEST(BoardTelemetry, StreamsStopWhenSwitchedOff) {
    Station s;
    s.Send(32, {0});
    s.Advance(500);
    s.Send(32, {20});
    // Counted after the switch-off, so that what came before it does not matter. At code 0 the
    // next two seconds would have added about 20 messages.
    const int before = s.received.telemetry[32];
    s.Advance(2000);
    EXPECT_EQ(s.received.telemetry[32], before);
}

// Starts each test with the six streams at code 4, two reports a second, so positions read after
// an Advance are at most 500 ms old. The home block is requested as well, because the distance
// checks need it.
class Flying : public ::testing::Test {
protected:
    Flying() {
        for (uint8_t type : {30, 31, 32, 33, 34, 36}) s.Send(type, {4});
        s.Send(msg::kRequestConfigBlock, {block::kHome});
    }
    // Refers to the live telemetry, which changes with each Advance or answer. A value to compare
    // with later must be copied, as first_mah and old_home_lat are.
    const TTelemetry& t() const { return s.link.telemetry; }
    Station s;
};

TEST_F(Flying, CirclesHomeWithConsistentReports) {
    s.Send(msg::kRequestConfigBlock, {block::kHome});
    s.Advance(1000);
    const int16_t first_mah = t().mAh;
    // At 54 km/h, or 15 m/s, a circle of 150 m radius (about 942 m round) takes some 63 s. Six
    // samples 20 s apart thus cover nearly two rounds.
    for (int i = 0; i < 6; ++i) {
        s.Advance(20000);
        EXPECT_NEAR(DistanceFromHome(t()), 150, 40);
        // Home lies at 150 and the flight is 100 above it. baro_alt counts in tenths, so its
        // tolerance of 100 equals the 10 allowed for alt.
        EXPECT_NEAR(t().baro_alt, (150 + 100) * 10, 100);
        EXPECT_NEAR(t().alt, 250, 10);
        EXPECT_NEAR(t().spd_g, 54, 6);
        EXPECT_GT(t().roll, 50);  // banked into the clockwise turn
        EXPECT_TRUE(t().fix_valid);
        EXPECT_GE(t().sats, 6);
        EXPECT_GT(t().RSSI, 80);
        EXPECT_EQ(t().flight_mode, 4);
    }
    EXPECT_GT(t().mAh, first_mah + 300);
    EXPECT_LT(t().Vbat1, 126);
    EXPECT_GT(t().Vbat1, 100);
}

TEST_F(Flying, DisarmBringsItDownAtHome) {
    s.Send(msg::kArm, {0});
    // No Advance comes before this check: the new state has to reach the station with the command
    // itself.
    EXPECT_EQ(t().armed, 0);
    // A minute is enough to come down the 100 m to home's altitude of 150, and later to climb
    // back.
    s.Advance(60000);
    EXPECT_EQ(t().spd_g, 0);
    EXPECT_NEAR(t().alt, 150, 1);
    s.Send(msg::kArm, {1});
    EXPECT_EQ(t().armed, 1);
    s.Advance(60000);
    EXPECT_NEAR(t().alt, 250, 10);
}

TEST_F(Flying, FlightModeChangesTheReport) {
    s.Send(msg::kFlightMode, {5});
    s.Advance(60000);
    EXPECT_EQ(t().flight_mode, 5);
    // The normal circle stays at 110 m or more from home in the test above, so a distance under
    // 100 shows that the mode took effect.
    EXPECT_LT(DistanceFromHome(t()), 100);  // circles home closely
}

TEST_F(Flying, HomeCommandMovesHomeToThePresentPosition) {
    // Moves the aircraft along its circle before home is set. The last check looks at latitude
    // alone, so another delay could fail it by ending nearly due east or west of the old home.
    s.Advance(7000);
    const double old_home_lat = t().home_lat;
    s.Send(msg::kConfigWrite, {block::kSetHome});
    // The last position report is at most 500 ms old: under 8 m at 54 km/h.
    EXPECT_LT(DistanceFromHome(t()), 8);
    EXPECT_GT(std::fabs(t().home_lat - old_home_lat) * kMetresPerDegree, 50);
}

TEST_F(Flying, AutoFliesTheMissionAndReportsItsTarget) {
    s.Send(msg::kRequestConfigBlock, {block::kHome});
    s.Send(msg::kFlightMode, {6});
    // The target block has to arrive with the mode change, before any time passes.
    ASSERT_TRUE(s.received.blocks.count(block::kNavTarget));
    // The stored mission starts 200 m north and 200 m east of home.
    EXPECT_NEAR((t().target_lat - t().home_lat) * kMetresPerDegree, 200, 1);
    // A set keeps the distinct line numbers, so three or more mean that the mission moved on
    // during the 200 s and did not stay on one line.
    std::set<int> lines;
    for (int i = 0; i < 40; ++i) {
        s.Advance(5000);
        lines.insert(t().mission_line);
    }
    EXPECT_EQ(t().flight_mode, 6);
    EXPECT_GE(lines.size(), 3u);
}

// The contents without the block number, which is put in front for the write and is not part of
// the bytes reported back.
struct BlockCase {
    uint8_t id;
    Bytes bytes;
};

TEST(BoardConfig, StoresEveryWrittenBlockAndReportsIt) {
    Bytes airframe(86);
    // Multiplying by 7 modulo 256 gives 86 different values, so a shifted or swapped byte cannot
    // go unnoticed.
    for (size_t i = 0; i < airframe.size(); ++i) airframe[i] = static_cast<uint8_t>(i * 7);
    const BlockCase cases[] = {
        {2, {60,   120, 0,  0,  0x93, 2,    1,    0xF4, 3,  0xFE, 120,
             0x81, 1,   80, 20, 100,  0x08, 0x98, 30,   25, 20}},
        {3, {7}},
        {10, {0x81, 0, 0xCE, 0x32, 0x19, 0, 0xCE, 0x32, 0x19, 4, 0}},
        {60, airframe},
        {70, {0x02, 0x20, 0x93, 0x86, 0x00, 0x45}},
        {80, {0x90, 0x03}},
        {90, {0x0E}},
    };
    Station s;
    for (const auto& c : cases) {
        Bytes write{c.id};
        write.insert(write.end(), c.bytes.begin(), c.bytes.end());
        s.Send(msg::kConfigWrite, write);
        s.Send(msg::kRequestConfigBlock, {c.id});
        EXPECT_EQ(s.received.blocks[c.id], c.bytes) << "block " << int(c.id);
    }
    // Block 69 is a window onto block 60: its eight bytes are bytes 12 to 19 of the larger block,
    // so a write to one shows in both.
    s.Send(msg::kConfigWrite, {69, 1, 2, 3, 4, 0xFF, 0xFE, 0x80, 0x7F});
    s.Send(msg::kRequestConfigBlock, {69});
    EXPECT_EQ(s.received.blocks[69], (Bytes{1, 2, 3, 4, 0xFF, 0xFE, 0x80, 0x7F}));
    s.Send(msg::kRequestConfigBlock, {60});
    EXPECT_EQ(Bytes(s.received.blocks[60].begin() + 12, s.received.blocks[60].begin() + 20),
              (Bytes{1, 2, 3, 4, 0xFF, 0xFE, 0x80, 0x7F}));
    s.Send(msg::kConfigWrite, {4, 0, 3});
    s.Send(msg::kRequestConfigBlock, {4});
    EXPECT_EQ(s.received.blocks[4], (Bytes{0, 3}));
}

TEST(BoardConfig, FirstStartValuesAreSensibleAndShortWritesAreRefused) {
    Station s;
    s.Send(msg::kRequestConfigBlock, {2});
    const Bytes general = s.received.blocks[2];
    ASSERT_EQ(general.size(), 21u);
    EXPECT_EQ(general[10], 100);                        // safe altitude
    // Stored high byte first: 2200 is 0x0898, or 8 * 256 + 152.
    EXPECT_EQ((general[16] << 8) | general[17], 2200);  // battery
    // Three bytes for a block of 21. The whole write is dropped; the block is not changed in part.
    s.Send(msg::kConfigWrite, {2, 1, 2, 3});            // short: refused
    s.Send(msg::kRequestConfigBlock, {2});
    EXPECT_EQ(s.received.blocks[2], general);
    s.Send(msg::kRequestConfigBlock, {5});  // not a block: no answer
    EXPECT_FALSE(s.received.blocks.count(5));
}

TEST(BoardConfig, CameraPiecesAreReportedAsPiecesZeroToFour) {
    Station s;
    // The first byte of a camera write selects what it changes, and these numbers differ from
    // those reported: 10 comes back as piece 0, 12 as piece 2, and the position from 30 in piece
    // 4.
    s.Send(msg::kCameraWrite, {10, 0x1A, 50, 60, 0x12});
    s.Send(msg::kCameraWrite, {12, 1, 2, 3, 4, 5, 6, 7, 8});
    s.Send(msg::kCameraWrite, {30, 0x01, 0xF4, 0xFE, 0x0C, 0, 0});
    // Value 55 under number 15 asks for the report, so it comes after the writes it should show.
    // Value 154 further down puts the defaults back and needs another 55 before they can be read.
    s.Send(msg::kCameraWrite, {15, 55});
    EXPECT_EQ(s.received.pieces[0], (Bytes{0x1A, 50, 60, 0x12}));
    EXPECT_EQ(s.received.pieces[2], (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(s.received.pieces[1].size(), 8u);
    EXPECT_EQ(s.received.pieces[3].size(), 8u);
    // Status: pan 500 is 45.0 degrees, tilt -500 is -45.0.
    EXPECT_EQ(s.received.pieces[4], (Bytes{0x01, 0xC2, 0xFE, 0x3E, 0x01, 0xF4, 0xFE, 0x0C, 0, 0}));
    s.Send(msg::kCameraWrite, {15, 154});
    s.Send(msg::kCameraWrite, {15, 55});
    EXPECT_EQ(s.received.pieces[0], (Bytes{0x11, 100, 100, 0x01}));
}

TEST(BoardConfig, AtolLedAndDebugBlocksRoundTrip) {
    Station s;
    const Bytes atol{0x0B, 135, 0x1E, 0, 5, 0x12, 0xD0, 0x07, 200, 100, 0, 0x34};
    Bytes write = atol;
    s.Send(msg::kAtolWrite, write);
    s.Send(msg::kRequestAtolBlock);
    EXPECT_EQ(s.received.atol, atol);

    const Bytes led{17, 0, 7, 9, 13, 15, 0, 0, 0, 0x50, 0x05, 0, 0, 0, 0, 0, 0};
    s.Send(msg::kLedWrite, led);
    s.Send(msg::kRequestLedSequence);
    EXPECT_EQ(s.received.led, led);
    // The first byte of a sequence is its length with itself included, 17 in the accepted one.
    // Here it says 40 with three bytes present, and the earlier sequence stays.
    s.Send(msg::kLedWrite, {40, 0, 7});  // claims more than it carries: refused
    s.Send(msg::kRequestLedSequence);
    EXPECT_EQ(s.received.led, led);

    const Bytes debug{0, 0, 0x38, 0x41, 0, 0, 0, 0, 0, 0, 0x80, 0xBF};
    s.Send(msg::kDebugSettingsWrite, debug);
    s.Send(msg::kRequestDebugSettings);
    EXPECT_EQ(s.received.debug_settings, debug);
}

TEST(BoardMission, WrittenLinesReadBackLikeTheStationReadsThem) {
    Station s;
    // The first byte of a line is its index and the second its code; code 252 ends the mission.
    const Bytes lines[] = {
        {0, 0, 0, 0x21, 0x3A, 0x5C, 0x48, 0x16, 0x6C, 0x2B, 0x00, 0, 30, 0, 0},
        {1, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 100, 0, 40, 0, 0},
        {2, 31, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0},
        {3, 252, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Bytes& line : lines) s.Send(msg::kMissionItemWrite, line);
    // Read: ask for line 0, then for the next after every line below 252.
    s.Send(msg::kRequestMissionItem, {0});
    for (size_t i = 0;
         i < 10 && !s.received.missions.empty() && s.received.missions.back()[1] < 252; ++i) {
        s.Send(msg::kRequestMissionItem, {static_cast<uint8_t>(s.received.missions.back()[0] + 1)});
    }
    ASSERT_EQ(s.received.missions.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(s.received.missions[i], lines[i]);
}

TEST(BoardMission, IndexesOfTwoHundredAndMoreAreNeitherStoredNorAnswered) {
    Station s;
    s.Send(msg::kMissionItemWrite, {200, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    s.Send(msg::kRequestMissionItem, {200});
    EXPECT_TRUE(s.received.missions.empty());
    // 199 is the highest index answered. Nothing was written there, so it reads as the end code
    // 252.
    s.Send(msg::kRequestMissionItem, {199});
    ASSERT_EQ(s.received.missions.size(), 1u);
    EXPECT_EQ(s.received.missions[0][1], 252);
}

}  // namespace
}  // namespace sky::sim::test
