// The antenna tracker block and the camera mount pieces: reference storing,
// the factory reset, byte orders of the axis and status pieces, and the gain
// taken from a reference angle.
#include <gtest/gtest.h>

#include <vector>

#include "config/ptr_blocks.h"
#include "config/tracker_config.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

// Turns fixed-size arrays into a vector, so that packets and blocks of different lengths compare
// with the same kind of literal.
template <size_t N>
Bytes B(const std::array<uint8_t, N>& a) {
    return Bytes(a.begin(), a.end());
}
// Lets a vector go through B() as well, so a check need not depend on which of the two a function
// returns.
Bytes B(const Bytes& b) { return b; }

// After 27 and 10 come the flags, with tracking on (0x80) and neither axis reversed. Then follow
// four pan and four tilt references, each group in the order 0, min, max, 90 degrees: 0, -50
// (0xCE), 50, 25. The speed index and the last byte close the block.
TEST(TrackerConfig, AatResetPacket) {
    EXPECT_EQ(B(TrackerBlockPacket(TTrackerConfig::AatReset())),
              (Bytes{27, 10, 0x80, 0x00, 0xCE, 0x32, 0x19, 0x00, 0xCE, 0x32, 0x19, 0x00, 0x00}));
}

// A pan reference takes the pan slider and a tilt reference the tilt slider; the other slider's
// value is ignored. With kPanMin, -73 is stored as 0xB7 and the tilt of 20 appears nowhere.
TEST(TrackerConfig, SetStoresTheSliderOfTheReferenceAndClearsTheLastByte) {
    struct Case {
        int ref;
        int pan, tilt;
        // Counted from the start of the packet: 27, 10 and the flags come first, so the references
        // begin at 3 and kPanMin is at 4.
        size_t offset;  // in the packet
        uint8_t stored;
    } cases[] = {
        {tracker::kPanMin, -73, 20, 4, 0xB7},  {tracker::kPan0, 5, -5, 3, 0x05},
        {tracker::kPan90Cw, 110, 0, 6, 0x6E},  {tracker::kTilt0, 0, -110, 7, 0x92},
        {tracker::kTilt90Up, 1, 33, 10, 0x21},
    };
    for (const Case& c : cases) {
        // The filler 0x11 is neither zero nor one of the stored values, so a byte changed by
        // mistake shows up in the comparison.
        TTrackerConfig config = *TTrackerConfig::Decode(Bytes(11, 0x11));
        Bytes before = B(TrackerBlockPacket(config));
        StoreTrackerReference(config, c.ref, c.pan, c.tilt);
        Bytes after = B(TrackerBlockPacket(config));
        EXPECT_EQ(after[c.offset], c.stored) << c.ref;
        EXPECT_EQ(after[12], 0) << c.ref;
        // Applying the two expected changes to the old packet makes the full comparison prove that
        // the other bytes stayed as they were.
        before[c.offset] = c.stored;
        before[12] = 0;
        EXPECT_EQ(after, before) << c.ref;  // flags 0x11 kept as they were
    }
}

// A reference of -1 means that none is selected. Neither 99 is stored, yet the last byte is still
// cleared: 9 goes back to 0, which makes the block equal to the factory reset again.
TEST(TrackerConfig, SetWithoutReferenceStoresNothing) {
    TTrackerConfig config = TTrackerConfig::AatReset();
    config.last = 9;
    StoreTrackerReference(config, -1, 99, 99);
    TTrackerConfig expected = TTrackerConfig::AatReset();
    EXPECT_EQ(config, expected);
}

// The flags 0x83 are bit 0 for pan reversed, bit 1 for tilt reversed and bit 7 for tracking.
// References are signed bytes, so 0xD8 reads as -40. The speed is kept as an index, not as degrees
// per second.
TEST(TrackerConfig, ReportedBlockRoundTrips) {
    const Bytes reported = {0x83, 0, 0xD8, 0x3C, 0x19, 0, 0xCE, 0x32, 0x19, 2, 7};
    auto config = TTrackerConfig::Decode(reported);
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->pan_reversed());
    EXPECT_TRUE(config->tilt_reversed());
    EXPECT_TRUE(config->tracking_enabled());
    EXPECT_EQ(config->reference[tracker::kPanMin], -40);
    EXPECT_EQ(config->reference[tracker::kPanMax], 60);
    EXPECT_EQ(config->speed, 2);
    EXPECT_EQ(config->last, 7);
    EXPECT_EQ(B(config->Encode()), reported);
    Bytes odd = reported;
    odd[0] = 0x7C;  // bits the station does not know travel back unchanged
    EXPECT_EQ(B(TTrackerConfig::Decode(odd)->Encode()), odd);
    // A block one byte short of eleven is refused, not filled up.
    EXPECT_FALSE(TTrackerConfig::Decode(Bytes(10, 0)));
}

// Decoding and encoding keep unknown flag bits, but SetFlags builds the byte anew. Starting from
// 0x7C, where just the unknown bits are set, three checked boxes give 0x83 and not 0xFF.
TEST(TrackerConfig, CheckBoxFlagsWriteTheOtherBitsAsZero) {
    struct Case {
        bool pan, tilt, tracking;
        uint8_t flags;
    } cases[] = {{false, false, false, 0x00},
                 {true, false, false, 0x01},
                 {false, true, false, 0x02},
                 {false, false, true, 0x80},
                 {true, true, true, 0x83}};
    for (const Case& c : cases) {
        TTrackerConfig config = *TTrackerConfig::Decode(Bytes(11, 0x7C));
        config.SetFlags(c.pan, c.tilt, c.tracking);
        EXPECT_EQ(config.Encode()[0], c.flags);
        EXPECT_EQ(config.pan_reversed(), c.pan);
        EXPECT_EQ(config.tilt_reversed(), c.tilt);
        EXPECT_EQ(config.tracking_enabled(), c.tracking);
    }
}

// Pan comes before tilt, each as a two's complement byte: -110 is 256 - 110 = 146, or 0x92.
TEST(TrackerConfig, PositionPacketCarriesSignedBytes) {
    EXPECT_EQ(B(TrackerPositionPacket(-110, 110)), (Bytes{27, 11, 0x92, 0x6E}));
    EXPECT_EQ(B(TrackerPositionPacket(0, -1)), (Bytes{27, 11, 0x00, 0xFF}));
}

// The first byte holds the pan selector in bits 0 to 2, the tilt selector in bits 3 to 5 and the
// pan and tilt inversions in bits 6 and 7: 1 + 2 * 8 = 0x11. The last byte holds the mode in the
// low bits and the speed from bit 4 up: 4 + 3 * 16 = 0x34.
TEST(PtrControl, Bytes) {
    struct Case {
        TPtrControl control;
        Bytes bytes;
    } cases[] = {
        {{1, 2, false, false, 100, 100, 1, 0}, {0x11, 100, 100, 0x01}},
        {{7, 7, true, true, 255, 0, 4, 3}, {0xFF, 255, 0, 0x34}},
        {{0, 0, false, false, 0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(B(c.control.Encode()), c.bytes);
        EXPECT_EQ(TPtrControl::Decode(c.bytes), c.control);
    }
    // Nothing selected gives all ones in the selector's bits.
    TPtrControl none{-1, -1, false, false, 0, 0, -1, -1};
    // Each -1 is cut to the width of its field: 7 for both channel selectors (7 + 56 = 0x3F), 7
    // for the mode and 3 for the speed (7 + 48 = 0x37). It must not spill into the inversion bits.
    EXPECT_EQ(B(none.Encode()), (Bytes{0x3F, 0, 0, 0x37}));
    EXPECT_EQ(B(PtrControlPacket(cases[0].control)), (Bytes{28, 10, 0x11, 100, 100, 0x01}));
    EXPECT_FALSE(TPtrControl::Decode(Bytes{1, 2, 3}));
}

// The low byte comes first: 0x18, 0xFC is 0xFC18, or -1000. The last word, 0x83E8, splits into the
// gain 1000 and the inversion in bit 15.
TEST(PtrAxis, LittleEndianWords) {
    const Bytes bytes = {0x18, 0xFC, 0xE8, 0x03, 0x64, 0x00, 0xE8, 0x83};
    auto axis = TPtrAxis::Decode(bytes);
    ASSERT_TRUE(axis);
    EXPECT_EQ(axis->lower, -1000);
    EXPECT_EQ(axis->upper, 1000);
    EXPECT_EQ(axis->neutral, 100);
    EXPECT_EQ(axis->gain(), 1000);
    EXPECT_TRUE(axis->inverted());
    EXPECT_EQ(B(axis->Encode()), bytes);
    // The second packet byte is 11 plus the axis index, so axis 2 gives 13.
    EXPECT_EQ(B(PtrAxisPacket(2, *axis)),
              (Bytes{28, 13, 0x18, 0xFC, 0xE8, 0x03, 0x64, 0x00, 0xE8, 0x83}));
    EXPECT_FALSE(TPtrAxis::Decode(Bytes(7, 0)));
}

// Gain and inversion share one word, so each setter has to leave the other's bits alone.
TEST(PtrAxis, InvertAndGainKeepEachOther) {
    TPtrAxis axis;
    axis.SetGain(1000);
    axis.SetInverted(true);
    EXPECT_EQ(axis.gain_word, 1000 + 32768);
    EXPECT_EQ(axis.Encode()[6], 0xE8);
    EXPECT_EQ(axis.Encode()[7], 0x83);
    axis.SetGain(500);
    EXPECT_EQ(axis.gain_word, 500 + 32768);
    axis.SetInverted(false);
    EXPECT_EQ(axis.gain_word, 500);
    // A gain wider than 15 bits loses its top bit, so it cannot switch the inversion on: 0xFFFF
    // leaves 0x7FFF with the axis still not inverted.
    axis.SetGain(0xFFFF);
    EXPECT_EQ(axis.gain_word, 0x7FFF);
}

// The gain is the distance from neutral, times 100, divided by the angle and truncated. The side
// does not matter: -350 and 550 are both 450 away from 100. A slider at neutral gives 0. In the
// last case 33768 * 100 / 45 = 75040, of which the low 15 bits are 9504.
TEST(PtrAxis, GainFromReferenceAngle) {
    struct Case {
        int position, neutral, degrees;
        uint16_t gain;
        const char* label;
    } cases[] = {
        {550, 100, 45, 1000, "1"},
        {-350, 100, 90, 500, "0.5"},
        {100, 100, 45, 0, "0"},
        {101, 100, 45, 2, "0.002"},  // 2.22 truncated
        {-1000, 1000, 45, 4444, "4.444"},
        {1000, -32768, 45, (75040 & 0x7FFF), "9.504"},  // beyond 15 bits: low bits kept
    };
    for (const Case& c : cases) {
        const uint16_t gain = GainForAngle(c.position, c.neutral, c.degrees);
        EXPECT_EQ(gain, c.gain) << c.position;
        // The label shows thousandths without trailing zeros: 500 reads "0.5" and 2 reads "0.002".
        EXPECT_EQ(GainText(gain), c.label) << c.position;
    }
    // The inversion bit is left out of the text, so a whole gain word can be passed in.
    EXPECT_EQ(GainText(0x8000 | 1234), "1.234");
}

// These words come high byte first, the reverse of the axis blocks: 0x01, 0x00 is 256, not 1. The
// two angles come before the three values.
TEST(PtrStatus, BigEndianSignedValues) {
    const Bytes bytes = {0x00, 0x7D, 0xFF, 0xE2, 0x01, 0x00, 0xFF, 0xFF, 0x80, 0x00};
    auto status = TPtrStatus::Decode(bytes);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->pan_angle, 125);
    EXPECT_EQ(status->tilt_angle, -30);
    EXPECT_EQ(status->value, (std::array<int16_t, 3>{256, -1, -32768}));
    EXPECT_EQ(AngleText(status->pan_angle), "12.5");
    EXPECT_EQ(AngleText(status->tilt_angle), "-3.0");
    // The angle text keeps its one decimal even for zero, unlike the gain text, which drops
    // trailing zeros.
    EXPECT_EQ(AngleText(0), "0.0");
    EXPECT_FALSE(TPtrStatus::Decode(Bytes(9, 0)));
}

TEST(PtrCommands, Packets) {
    EXPECT_EQ(PtrResetAllPacket(), (Bytes{28, 15, 154}));
    // Positions go out high byte first, while the axis packet sends the same -1000 as 0x18, 0xFC.
    EXPECT_EQ(B(PtrPositionsPacket(-1000, 1000, 0)),
              (Bytes{28, 30, 0xFC, 0x18, 0x03, 0xE8, 0x00, 0x00}));
}

// The configuration file's view of the tracker block and the camera pieces.
TEST(BlockFields, TrackerAndCameraMount) {
    // The flags 0x81 set pan reversal and tracking but not tilt reversal. Speed index 2 is
    // described as 15, the speed itself, while the last byte is given as the plain number 7.
    const Bytes tracker = {0x81, 0x00, 0xD8, 0x3C, 0x19, 0x00, 0xCE, 0x32, 0x21, 2, 7};
    EXPECT_EQ(DescribeTrackerConfig(tracker), (std::vector<FieldText>{{"pan_reversed", "yes"},
                                                                      {"tilt_reversed", "no"},
                                                                      {"tracking_enabled", "yes"},
                                                                      {"pan_0", "0"},
                                                                      {"pan_min", "-40"},
                                                                      {"pan_max", "60"},
                                                                      {"pan_90cw", "25"},
                                                                      {"tilt_0", "0"},
                                                                      {"tilt_min", "-50"},
                                                                      {"tilt_max", "50"},
                                                                      {"tilt_90up", "33"},
                                                                      {"speed_dps", "15"},
                                                                      {"last_byte", "7"}}));
    // The low bits of 0x27 select mode 7, which has no name and is therefore written as "item 7".
    // The upper part is speed 2, written as "1/4".
    EXPECT_EQ(DescribePtrControl(Bytes{0xB9, 100, 44, 0x27}),
              (std::vector<FieldText>{{"pan_channel", "RC6"},
                                      {"tilt_channel", "C12"},
                                      {"pan_inverted", "no"},
                                      {"tilt_inverted", "yes"},
                                      {"pan_gain_percent", "100"},
                                      {"tilt_gain_percent", "44"},
                                      {"default_mode", "item 7"},
                                      {"diff_speed", "1/4"}}));
    EXPECT_EQ(DescribePtrAxis(Bytes{0x0C, 0xFE, 0xBC, 0x02, 0x64, 0x00, 0xD2, 0x84}),
              (std::vector<FieldText>{{"lower_stop", "-500"},
                                      {"upper_stop", "700"},
                                      {"neutral", "100"},
                                      {"gain", "1.234"},
                                      {"inverted", "yes"}}));
    // A block of the wrong length yields no fields at all, not a partial list.
    EXPECT_TRUE(DescribeTrackerConfig(Bytes(10, 0)).empty());
    EXPECT_TRUE(DescribePtrControl(Bytes(3, 0)).empty());
    EXPECT_TRUE(DescribePtrAxis(Bytes(7, 0)).empty());
}

// Looks up blocks by family and number, since a number alone is not enough to tell a configuration
// block from a camera piece.
TEST(BlockFields, RegistryNamesTheTabBlocks) {
    struct Case {
        BlockKey key;
        const char* name;
    } cases[] = {
        {{BlockFamily::kConfig, 10}, "tracker"},       {{BlockFamily::kConfig, 70}, "osd"},
        {{BlockFamily::kConfig, 80}, "variometer"},    {{BlockFamily::kConfig, 90}, "sound_mixer"},
        {{BlockFamily::kCamera, 0}, "camera_control"}, {{BlockFamily::kCamera, 3}, "camera_roll"}};
    for (const Case& c : cases) {
        const ConfigBlockInfo* info = FindConfigBlock(c.key);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_STREQ(info->name, c.name);
        ASSERT_NE(info->describe, nullptr) << c.name;
        // The block needs its proper size, because the descriptions return nothing for a shorter
        // one and there would be no names to check.
        const std::vector<uint8_t> zeros(BlockSize(c.key), 0);
        // Every field name is one word, as the file needs it.
        for (const FieldText& f : DescribeFields(*info, zeros))
            EXPECT_EQ(f.name.find(' '), std::string::npos) << f.name;
    }
}

}  // namespace
}  // namespace sky::console
