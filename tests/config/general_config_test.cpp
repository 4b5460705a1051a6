// The general block, the flight-mode channel and switch blocks, and the
// one-shot packets of the "General" tab, byte by byte.
#include "config/general_config.h"

#include <gtest/gtest.h>

#include "config/config_packets.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

// Valid values run from 50 to 200, and a value outside on either side is replaced by 50, not by
// the nearest limit: 201 gives 50, not 200. Negative input takes the same way, since -5 reads as
// 65531 in 16 bits and so counts as too large.
TEST(GeneralClamps, SafeAltitudeComparesAsUnsigned16Bits) {
    const std::pair<int32_t, uint8_t> cases[] = {
        {250, 50},  {49, 50},  {-5, 50}, {50, 50},           {200, 200},
        {120, 120}, {201, 50}, {0, 50},  {65536 + 100, 100},  // the comparison sees the low 16 bits
    };
    for (const auto& [typed, sent] : cases) EXPECT_EQ(SafeAltitudeByte(typed), sent) << typed;
}

// Unlike the altitude, each side has its own limit here: 30 rises to 50 and 120 falls to 100. The
// unsigned view decides what a negative does: -1 reads as 65535, is over the top and gives 100,
// while 0 gives 50.
TEST(GeneralClamps, MaxThrottleComparesAsUnsigned16Bits) {
    const std::pair<int32_t, uint8_t> cases[] = {
        {120, 100}, {30, 50}, {-1, 100}, {50, 50}, {100, 100}, {75, 75}, {0, 50},
    };
    for (const auto& [typed, sent] : cases) EXPECT_EQ(MaxThrottleByte(typed), sent) << typed;
}

// The signed comparison makes -3 too small, so it gives 5; an unsigned one would turn it into the
// upper limit 80.
TEST(GeneralClamps, AngleLimitsCompareAsSigned) {
    const std::pair<int32_t, uint8_t> cases[] = {
        {0, 5}, {90, 80}, {-3, 5}, {5, 5}, {80, 80}, {45, 45}, {70000, 80},
    };
    for (const auto& [typed, sent] : cases) EXPECT_EQ(AngleLimitByte(typed), sent) << typed;
}

// The index fills the low bits and stop_mag adds 0x80, so index 3 with the flag is 0x83. An index
// of -1 is replaced by 1 before the flag is added.
TEST(GeneralClamps, VibrationByte) {
    struct Case {
        int index;
        bool stop_mag;
        uint8_t byte;
    };
    const Case cases[] = {
        {-1, true, 0x81},  // nothing selected counts as "Medium"
        {-1, false, 0x01}, {0, false, 0x00}, {3, true, 0x83}, {2, false, 0x02},
    };
    for (const Case& c : cases) EXPECT_EQ(VibrationByte(c.index, c.stop_mag), c.byte) << c.index;
}

// Every value lies inside its write limits, so encoding changes nothing and the block can be
// compared with this same object after decoding. A value that gets clamped would break that round
// trip.
TGeneralConfig Typical() {
    TGeneralConfig g;
    g.target_speed = 54;
    g.circle_radius = 150;
    g.rtb.lost_control = true;
    g.rtb.auto_land = true;
    g.receiver_type = 1;
    g.impact_sensor = 2;
    // Negative adjustments are sent as two's complement bytes: -12 becomes 0xF4, and the
    // declination -50 becomes 0xCE.
    g.pitch_adjust = -12;
    g.roll_adjust = 7;
    g.declination = -50;
    g.safe_altitude = 100;
    g.vibration = 1;
    g.airspeed_sensor = 2;
    g.max_throttle = 90;
    g.airspeed_min = 30;
    g.airspeed_max = 90;
    g.battery_capacity = 2200;
    g.roll_limit = 45;
    g.pitch_up_limit = 30;
    g.pitch_down_limit = 20;
    return g;
}

TEST(GeneralBlock, EncodesEveryField) {
    const auto bytes = EncodeGeneral(Typical());
    // The block is 21 bytes long. Offsets 2 and 3 are the reserved word and are written as zero.
    // The battery capacity goes high byte first: 2200 is 0x0898, so 0x08 sits at offset 16 and
    // 0x98 at 17.
    const Bytes want = {54, 150, 0,  0,  0x81, 1,    2,    0xF4, 7,  0xCE, 100,
                        1,  2,   90, 30, 90,   0x08, 0x98, 45,   30, 20};
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), want);
    EXPECT_EQ(DecodeGeneral(want), Typical());
}

// What a missing selection sends depends on the field: -1 becomes 0 for the receiver and impact
// sensor but 255 for the airspeed sensor. Wide values are cut, not clamped: 300 is 0x12C and
// leaves 44, and 65537 leaves a battery word of 0x0001. All six return conditions together give
// 0x9F, bits 0 to 4 and bit 7.
TEST(GeneralBlock, WriteRulesOfSingleFields) {
    struct Case {
        const char* what;
        void (*edit)(TGeneralConfig&);
        size_t offset;
        uint8_t byte;
    };
    const Case cases[] = {
        {"low byte of the speed", [](TGeneralConfig& g) { g.target_speed = 300; }, 0, 44},
        {"no receiver selected", [](TGeneralConfig& g) { g.receiver_type = -1; }, 5, 0},
        {"no impact sensor selected", [](TGeneralConfig& g) { g.impact_sensor = -1; }, 6, 0},
        {"no airspeed sensor selected", [](TGeneralConfig& g) { g.airspeed_sensor = -1; }, 12, 255},
        {"battery high byte", [](TGeneralConfig& g) { g.battery_capacity = 65535 + 2; }, 16, 0},
        {"battery low byte", [](TGeneralConfig& g) { g.battery_capacity = 65535 + 2; }, 17, 1},
        {"return conditions",
         [](TGeneralConfig& g) { g.rtb = {true, true, true, true, true, true}; }, 4, 0x9F},
        {"declination", [](TGeneralConfig& g) { g.declination = 50; }, 9, 50},
        {"safe altitude", [](TGeneralConfig& g) { g.safe_altitude = -5; }, 10, 50},
        {"throttle", [](TGeneralConfig& g) { g.max_throttle = -1; }, 13, 100},
        {"pitch down", [](TGeneralConfig& g) { g.pitch_down_limit = 90; }, 20, 80},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one edit from leaking into the next.
        TGeneralConfig g = Typical();
        c.edit(g);
        EXPECT_EQ(EncodeGeneral(g)[c.offset], c.byte) << c.what;
    }
}

TEST(GeneralBlock, DecodesAsTheTabShowsIt) {
    Bytes q = {0,    0,   0xAA, 0x55, 0xFF, 9,    0,    0x80, 0x7F, 0, 0,
               0x83, 255, 0,    0,    0,    0xFF, 0xFF, 0,    0,    0};
    const auto g = DecodeGeneral(q);
    ASSERT_TRUE(g.has_value());
    // Bits 5 and 6 of the return conditions and the reserved word are dropped.
    EXPECT_EQ(g->rtb, (TReturnConditions{true, true, true, true, true, true}));
    // Decoding keeps numbers outside the list as they came; turning them into an empty selection
    // is left to the box.
    EXPECT_EQ(g->receiver_type, 9);  // no such item: the box shows no selection
    EXPECT_EQ(g->pitch_adjust, -128);
    EXPECT_EQ(g->roll_adjust, 127);
    EXPECT_EQ(g->vibration, 3);  // bits 0-1: "Extreme"
    EXPECT_TRUE(g->stop_mag_adjust);
    EXPECT_EQ(g->airspeed_sensor, 255);
    EXPECT_EQ(g->battery_capacity, 65535);  // unsigned
    // With 20 bytes the block is one short, and the whole of it is refused instead of being partly
    // filled.
    q.pop_back();
    EXPECT_FALSE(DecodeGeneral(q).has_value());
}

TEST(ModeBlocks, ChannelAndSwitch) {
    // Byte and index differ by 4 in both directions, so even the empty selection survives: -1 is
    // sent as 3 and 3 reads back as -1.
    const std::pair<int, uint8_t> channels[] = {{0, 4}, {13, 17}, {-1, 3}};
    for (const auto& [index, byte] : channels) {
        EXPECT_EQ(ModeChannelByte(index), byte);
        EXPECT_EQ(ModeChannelIndex(byte), index);
    }
    EXPECT_EQ(ItemText(kModeChannels, ModeChannelIndex(4)), "RC5");
    EXPECT_EQ(ItemText(kModeChannels, ModeChannelIndex(17)), "S18");
    // The channel packet applies the offset of 4, so index 2 travels as 6, while the assign packet
    // sends both of its numbers unchanged.
    EXPECT_EQ(ModeChannelPacket(2), (ConfigPacket{27, 3, 6}));
    EXPECT_EQ(ModeAssignPacket(2, 6), (ConfigPacket{27, 4, 2, 6}));
    EXPECT_EQ(DecodeModeSwitch(Bytes{2, 5}), (TModeSwitch{2, 5}));
    EXPECT_FALSE(DecodeModeSwitch(Bytes{2}).has_value());
}

TEST(GeneralTexts, TenthsAndItems) {
    // A whole result loses its decimal part, so 50 is "5". The case -5 guards the sign, which
    // integer division by ten would lose because -5 / 10 is 0.
    const std::pair<int, const char*> tenths[] = {
        {-12, "-1.2"}, {5, "0.5"}, {0, "0"}, {-5, "-0.5"}, {50, "5"}, {-50, "-5"}, {13, "1.3"},
    };
    for (const auto& [v, text] : tenths) EXPECT_EQ(TenthsText(v), text) << v;
    EXPECT_EQ(ItemText(kReceiverTypes, 3), "S.Bus");
    // The list ends at index 3; numbers past either end fall back to a text made from the number
    // itself.
    EXPECT_EQ(ItemText(kReceiverTypes, 4), "item 4");
    EXPECT_EQ(ItemText(kReceiverTypes, -1), "item -1");
}

TEST(ConfigPackets, OneShotCommandsAndFloats) {
    const std::pair<ConfigPacket, ConfigPacket> cases[] = {
        {RequestConfigBlock(2), {155, 2}},
        {RequestCameraReport(), {28, 15, 55}},
        {ConfigCommand(5), {27, 5}},
        {ConfigCommand(100, {1}), {27, 100, 1}},
        {GeneralBlockPacket(Typical()), {27,  2, 54, 150, 0,  0,  0x81, 1,    2,  0xF4, 7, 0xCE,
                                         100, 1, 2,  90,  30, 90, 0x08, 0x98, 45, 30,   20}},
        // Calibration values travel as little-endian single floats.
        {SensorCalibration(21, 12.6f), {27, 6, 21, 0x9A, 0x99, 0x49, 0x41}},
        {SensorCalibration(21, 12.0f), {27, 6, 21, 0x00, 0x00, 0x40, 0x41}},
        {SensorCalibration(23, 20.0f), {27, 6, 23, 0x00, 0x00, 0xA0, 0x41}},
    };
    // In the float cases 12.6 is 0x4149999A as a single, so its bytes leave as 9A 99 49 41. The
    // general block packet is 27 and 2 followed by the same 21 bytes that EncodeGeneral gives.
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(ConfigPackets, SendGoesThroughTheBuilder) {
    TLinkStats stats;
    TPacketBuilder builder(stats);
    SendConfigPacket(builder, ConfigPacket{27, 78});
    const auto frame = builder.LastFrame();
    // The builder puts two bytes before the payload and one after it, so two payload bytes make a
    // frame of five. Stopping here on a wrong size keeps the iterator arithmetic below inside the
    // frame.
    ASSERT_EQ(frame.size(), 5u);
    EXPECT_EQ(Bytes(frame.begin() + 2, frame.end() - 1), (Bytes{27, 78}));
}

}  // namespace
}  // namespace sky::console
