// The OSD, variometer and sound mixer blocks and the sensor calibration
// commands: the bytes the tab writes for given control states, and the
// control states a reported block gives back.
#include <gtest/gtest.h>

#include <vector>

#include "config/osd_config.h"
#include "config/sensor_commands.h"
#include "config/sound_config.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

// Fixed-size arrays and vectors do not compare with each other, so both overloads of B bring a
// result to Bytes before it is checked against an expected list.
template <size_t N>
Bytes B(const std::array<uint8_t, N>& a) {
    return Bytes(a.begin(), a.end());
}
Bytes B(const Bytes& b) { return b; }

// Only the three settings packed into the third byte of the block are set; the rest keep their
// defaults.
TOsdConfig WithWholeOsd(int mode, int channel, bool f16_style) {
    TOsdConfig c;
    c.osd_mode = mode;
    c.switch_channel = channel;
    c.ahi_style_f16 = f16_style;
    return c;
}

// Bits 0 and 1 hold 3 minus the mode, bits 2 to 5 the channel index, and bit 7 is set when the F16
// style is unchecked. For mode 1, channel 13 and the style checked this is 2 + (13 << 2) = 0x36.
TEST(OsdConfig, WholeDisplayByte) {
    struct Case {
        int mode, channel;
        bool f16;
        uint8_t byte;
    } cases[] = {
        {0, 4, false, 0x93},   // "ON", "C9", style unchecked
        {3, 0, true, 0x00},    // "OFF", "RC5", style checked
        {1, 13, true, 0x36},   // "swON", "S18"
        {2, 1, true, 0x05},    // "swOFF", "RC6"
        {-1, -1, true, 0x3C},  // nothing selected: mode bits 3 - (-1) = 4 -> 0, channel all ones
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithWholeOsd(c.mode, c.channel, c.f16).Encode()[2], c.byte)
            << c.mode << " " << c.channel;
    }
}

// Bit 5 means the opposite of its check box: it is set while invert_syn_in is false. A default
// object therefore encodes to 0x20 and not to zero, and checking the box clears the bit.
TEST(OsdConfig, InvertedBitsOfDisplayItemsB) {
    TOsdConfig c;
    EXPECT_EQ(c.Encode()[1], 0x20);  // all unchecked
    c.invert_syn_in = true;
    EXPECT_EQ(c.Encode()[1], 0x00);
    c.rpty = c.rssi = true;
    EXPECT_EQ(c.Encode()[1], 0x81);
}

// The pointer to member lets one loop set a single item at a time. invert_syn_in is left out of
// the table because its bit works the other way round.
TEST(OsdConfig, EveryItemHasItsOwnBit) {
    struct Case {
        bool TOsdConfig::*item;
        size_t byte;
        uint8_t bit;
    } cases[] = {
        {&TOsdConfig::ahi, 0, 0x02},        {&TOsdConfig::speed, 0, 0x04},
        {&TOsdConfig::altitude, 0, 0x08},   {&TOsdConfig::targets, 0, 0x10},
        {&TOsdConfig::home_arrow, 0, 0x20}, {&TOsdConfig::coordinates, 0, 0x40},
        {&TOsdConfig::timer, 0, 0x80},      {&TOsdConfig::rssi, 1, 0x01},
        {&TOsdConfig::variometer, 1, 0x02}, {&TOsdConfig::vector, 1, 0x04},
        {&TOsdConfig::shadow, 1, 0x08},     {&TOsdConfig::battery, 1, 0x10},
        {&TOsdConfig::ntsc, 1, 0x40},       {&TOsdConfig::rpty, 1, 0x80},
    };
    const auto clear = TOsdConfig{}.Encode();
    for (const Case& c : cases) {
        TOsdConfig config;
        config.*c.item = true;
        auto bytes = config.Encode();
        // The XOR against a default block leaves just the bits this item changed, so the 0x20 that
        // a default block carries cancels out, and an item that touched a second bit of the byte
        // would fail.
        EXPECT_EQ(bytes[c.byte] ^ clear[c.byte], c.bit) << c.byte << "/" << int(c.bit);
        auto back = TOsdConfig::Decode(bytes);
        ASSERT_TRUE(back);
        EXPECT_TRUE((*back).*c.item);
    }
}

// The group takes the top three bits and the item the low five: group 3 with item 14 is 0x60 +
// 0x0E = 0x6E. An empty selection fills its bits with ones, hence 0xFF.
TEST(OsdConfig, CustomFields) {
    struct Case {
        TOsdCustomField field;
        uint8_t byte;
    } cases[] = {
        {{4, 6}, 0x86},    // "Nav" / "Wind hdg: deg"
        {{0, 0}, 0x00},    // "=off="
        {{3, 14}, 0x6E},   // "Sens" / "bias mz"
        {{-1, -1}, 0xFF},  // nothing selected
    };
    for (const Case& c : cases) {
        TOsdConfig config;
        // Custom field n is stored in byte 3 + n, so the middle one lands in byte 4.
        config.custom[1] = c.field;
        EXPECT_EQ(config.Encode()[4], c.byte);
    }
    const Bytes reported = {0, 0x20, 0x03, 0x86, 0x21, 0xFF};
    auto back = TOsdConfig::Decode(reported);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->custom[0], (TOsdCustomField{4, 6}));
    EXPECT_EQ(back->custom[1], (TOsdCustomField{1, 1}));
    // 0xFF does not return to -1 and -1 but to the largest values the bits can hold. Encoding 7
    // and 31 gives 0xFF again, so nothing is lost on the way back.
    EXPECT_EQ(back->custom[2], (TOsdCustomField{7, 31}));  // no such group: shown as none
}

TEST(OsdConfig, ReportedBlockRoundTrips) {
    const Bytes blocks[] = {
        {0xAE, 0x31, 0x83, 0x45, 0x00, 0x00},
        {0xFE, 0xFF, 0xBF, 0x86, 0x6E, 0x21},
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    };
    // Each sample has bit 0 of the first byte and bit 6 of the third byte clear. No display item
    // in the tests above uses the former, and the tab's own test shows the latter dropped on
    // writing, so exact equality is expected only without them.
    for (const Bytes& b : blocks) {
        auto c = TOsdConfig::Decode(b);
        ASSERT_TRUE(c);
        EXPECT_EQ(B(c->Encode()), b);
    }
    auto c = TOsdConfig::Decode(Bytes{0x00, 0x20, 0x93, 0, 0, 0});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->osd_mode, 0);
    EXPECT_EQ(c->switch_channel, 4);
    EXPECT_FALSE(c->ahi_style_f16);
    EXPECT_FALSE(c->invert_syn_in);
}

// Six bytes are the minimum; one fewer gives no result at all.
TEST(OsdConfig, ShortBlockIsRefused) {
    EXPECT_FALSE(TOsdConfig::Decode(Bytes{1, 2, 3, 4, 5}));
    EXPECT_FALSE(TOsdConfig::Decode({}));
}

TEST(OsdConfig, GroupListsAndKeptItem) {
    EXPECT_EQ(OsdGroupItems(0).size(), 1u);
    EXPECT_EQ(OsdGroupItems(1).size(), 6u);
    EXPECT_EQ(OsdGroupItems(2).size(), 7u);
    EXPECT_EQ(OsdGroupItems(3).size(), 15u);
    EXPECT_EQ(OsdGroupItems(4).size(), 7u);
    EXPECT_EQ(OsdGroupItems(4)[6], "Wind hdg: deg");
    // A group number outside the list, below or above, gets the list of group 0, so there is at
    // least one item to show.
    EXPECT_EQ(OsdGroupItems(-1)[0], "=off=");
    EXPECT_EQ(OsdGroupItems(7)[0], "=off=");
    struct Case {
        int remembered;
        size_t count;
        int kept;
    } cases[] = {{10, 6, 0}, {2, 7, 2}, {6, 7, 6}, {7, 7, 0}, {-1, 15, 0}, {0, 1, 0}};
    // The remembered index survives only if it is from 0 to count - 1: 6 fits a list of seven,
    // while 7 is already past the end and becomes 0.
    for (const Case& c : cases) EXPECT_EQ(KeptOsdItem(c.remembered, c.count), c.kept);
}

// In the first byte bit 7 is the enable flag and the range starts at bit 3, so range 2 with the
// flag is 0x10 + 0x80 = 0x90. In the second, bit 0 is use_ms5611 and bit 1 is cut_on_throttle.
TEST(VarioConfig, Bytes) {
    struct Case {
        TVarioConfig config;
        Bytes bytes;
    } cases[] = {
        {{true, 2, true, true}, {0x90, 0x03}},
        {{false, 0, false, true}, {0x00, 0x02}},
        {{true, 4, true, false}, {0xA0, 0x01}},
        {{false, 0, false, false}, {0x00, 0x00}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(B(c.config.Encode()), c.bytes);
        EXPECT_EQ(TVarioConfig::Decode(c.bytes), c.config);
    }
    // Bits the station does not write are ignored on receipt.
    EXPECT_EQ(TVarioConfig::Decode(Bytes{0x97, 0xFC}), (TVarioConfig{true, 2, false, false}));
    EXPECT_FALSE(TVarioConfig::Decode(Bytes{0x90}));
    // This flag starts as true, so a default object does not encode to two zero bytes.
    EXPECT_TRUE(TVarioConfig{}.cut_on_throttle);
}

// The voice volume fills bits 0 and 1 and the variometer volume bits 2 and 3: 3 and 2 give 3 + (2
// << 2) = 0x0B. The high half is ignored on receipt, so 0xF6 reads as 2 and 1.
TEST(SoundMixer, Bytes) {
    struct Case {
        TSoundMixer mixer;
        uint8_t byte;
    } cases[] = {{{0, 0}, 0x00}, {{3, 2}, 0x0B}, {{1, 3}, 0x0D}, {{3, 3}, 0x0F}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.mixer.Encode()[0], c.byte);
        EXPECT_EQ(TSoundMixer::Decode(Bytes{c.byte}), c.mixer);
    }
    EXPECT_EQ(TSoundMixer::Decode(Bytes{0xF6}), (TSoundMixer{2, 1}));
    EXPECT_FALSE(TSoundMixer::Decode({}));
}

TEST(SensorCommands, CalibrationFloatsGoLeastSignificantByteFirst) {
    struct Case {
        uint8_t which;
        std::string text;
        Bytes packet;
    } cases[] = {
        {sensor::kVbat1, "12.6", {27, 6, 21, 0x9A, 0x99, 0x49, 0x41}},
        {sensor::kVbat1, "12.0", {27, 6, 21, 0x00, 0x00, 0x40, 0x41}},
        {sensor::kVbat2, " 12 ", {27, 6, 22, 0x00, 0x00, 0x40, 0x41}},
        {sensor::kCurrent, "20.0", {27, 6, 23, 0x00, 0x00, 0xA0, 0x41}},
        {sensor::kCurrent, "-0.5", {27, 6, 23, 0x00, 0x00, 0x00, 0xBF}},
    };
    // Spaces around the number are accepted, and so is a negative value: -0.5 is 0xBF000000 and
    // ends in 0xBF.
    for (const Case& c : cases) {
        auto packet = CalibrationPacket(c.which, c.text);
        ASSERT_TRUE(packet) << c.text;
        EXPECT_EQ(B(*packet), c.packet) << c.text;
    }
}

TEST(SensorCommands, NotANumberSendsNothing) {
    // The whole text has to be a finite number that fits a single float. 1e39 still fits a double
    // but not a float, 1e400 fits neither, and "12.6V" fails on what follows the number.
    for (const char* text : {"", "12,6", "abc", "inf", "nan", "1e39", "1e400", "12.6V"}) {
        EXPECT_FALSE(CalibrationPacket(sensor::kVbat1, std::string(text))) << text;
    }
}

TEST(SensorCommands, CurrentRange) {
    // -1 is the index of an empty selection and yields no packet, while 0 is a real choice and
    // must be sent.
    EXPECT_FALSE(CurrentRangePacket(-1));
    EXPECT_EQ(B(*CurrentRangePacket(0)), (Bytes{27, 6, 26, 0}));
    EXPECT_EQ(B(*CurrentRangePacket(7)), (Bytes{27, 6, 26, 7}));
}

// The configuration file's view of blocks 70, 80 and 90 (the blocks the
// simulated board starts with, and out-of-list values).
TEST(BlockFields, OsdVariometerAndMixer) {
    const auto osd = DescribeOsdConfig(Bytes{0xAE, 0x31, 0x83, 0x45, 0x00, 0xE0});
    // The 24 fields are 15 display items, three settings of the whole display and a group and item
    // pair for each of three custom fields.
    ASSERT_EQ(osd.size(), 24u);
    EXPECT_EQ(osd[0], (FieldText{"ahi", "yes"}));
    EXPECT_EQ(osd[3], (FieldText{"targets", "no"}));
    EXPECT_EQ(osd[12], (FieldText{"invert_syn_in", "no"}));
    EXPECT_EQ(osd[15], (FieldText{"osd", "ON"}));
    EXPECT_EQ(osd[16], (FieldText{"switch_channel", "RC5"}));
    EXPECT_EQ(osd[17], (FieldText{"ahi_style_f16_su25", "no"}));
    EXPECT_EQ(osd[18], (FieldText{"custom1_group", "Flight"}));
    // 0x45 splits into group 2 and item 5.
    EXPECT_EQ(osd[19], (FieldText{"custom1_item", "Power: W"}));
    EXPECT_EQ(osd[21], (FieldText{"custom2_item", "=off="}));
    // 0xE0 names group 7, which has no entry, so its number is shown; its item 0 is then looked up
    // in the fallback list.
    EXPECT_EQ(osd[22], (FieldText{"custom3_group", "item 7"}));
    EXPECT_EQ(osd[23], (FieldText{"custom3_item", "=off="}));
    EXPECT_EQ(DescribeVarioConfig(Bytes{0x90, 0x02}),
              (std::vector<FieldText>{{"enabled", "yes"},
                                      {"range_m_s", "15"},
                                      {"use_ms5611", "no"},
                                      {"cut_on_throttle", "yes"}}));
    // 0x38 holds range 7, past the listed ranges, and is reported by number in the same way.
    EXPECT_EQ(DescribeVarioConfig(Bytes{0x38, 0x01})[1], (FieldText{"range_m_s", "item 7"}));
    EXPECT_EQ(DescribeSoundMixer(Bytes{0x0B}),
              (std::vector<FieldText>{{"voice_volume", "3"}, {"variometer_volume", "2"}}));
    // A block that is too short is described by an empty list, not by some of its fields.
    EXPECT_TRUE(DescribeOsdConfig(Bytes(5, 0)).empty());
    EXPECT_TRUE(DescribeVarioConfig(Bytes(1, 0)).empty());
    EXPECT_TRUE(DescribeSoundMixer({}).empty());
}

}  // namespace
}  // namespace sky::console
