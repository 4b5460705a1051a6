/*
 * Checks the conversions between what the station shows and the bytes it exchanges with the board,
 * without a window. Selector items become rate codes, gains typed as decimal text become bytes in
 * hundredths and are shown again as text, and telemetry values become readable strings. Input that
 * can't be converted must give an empty result and, for a rate, no packet at all. A capture port
 * stands in for the serial line where sending matters.
 */
#include "console/board_commands.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/telemetry_text.h"
#include "link/capture_port.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(RateCode, EveryItemAndNoSelection) {
    // Both ends just outside the list, -1 for no selection and 5, must give no code. Code 0 is a
    // valid one for item 4, so an empty optional is needed to tell the two apart.
    const std::pair<int, std::optional<uint8_t>> cases[] = {
        {0, 20}, {1, 9}, {2, 4}, {3, 1}, {4, 0}, {-1, std::nullopt}, {5, std::nullopt}};
    for (auto [index, code] : cases) EXPECT_EQ(RateCode(index), code) << index;
}

TEST(RateCommand, InvalidIndexSendsNothing) {
    TLinkStats stats;
    CapturePort port;
    TPacketBuilder builder(stats, &port);
    SendRate(builder, 36, -1);
    EXPECT_TRUE(port.bytes.empty());
    SendRate(builder, 36, 0);
    EXPECT_EQ(port.Take(), EncodeFrame(36, {20}));
}

TBoardConfigView Gains(const char* a, const char* b, const char* c, const char* d, const char* e) {
    TBoardConfigView view;
    view.gains = {a, b, c, d, e};
    return view;
}

TEST(BoardConfigBlock, GainsAreExactDecimals) {
    // In binary floating point 0.29 * 100 is slightly under 29 and 0.57 * 100 slightly under 57,
    // so plain truncation would send 28 and 56.
    TBoardConfigView view = Gains("0.29", "0.57", "1.5", "0.01", "2.56");
    view.roll_reverse = true;
    view.yaw_reverse = true;
    TBoardConfigResult result = BuildBoardConfigBlock(view);
    ASSERT_TRUE(result.block);
    // Roll and yaw together give 9; the pitch bit, 2, stays clear.
    EXPECT_EQ(*result.block, (TBoardConfigBlock{9, 29, 57, 150, 1, 0}));  // 256 wraps to 0
}

TEST(BoardConfigBlock, NonNumberNamesTheGain) {
    // The number is the zero-based place of the gain at fault. An empty field and a decimal comma
    // are refused just like letters.
    const std::pair<TBoardConfigView, int> cases[] = {
        {Gains("0.5", "x", "1", "1", "1"), 1},
        {Gains("", "1", "1", "1", "1"), 0},
        {Gains("1", "1", "1", "1", "1,5"), 4},
    };
    for (const auto& [view, bad] : cases) {
        TBoardConfigResult result = BuildBoardConfigBlock(view);
        EXPECT_FALSE(result.block);
        EXPECT_EQ(result.bad_gain, bad);
    }
}

TEST(BoardConfigBlock, ReceivedBlockAsShown) {
    // 0x0B sets all three reverse bits. The bytes are hundredths shown without trailing zeros: 150
    // becomes 1.5 and 100 becomes 1.
    const Bytes block = {0x0B, 150, 29, 100, 1, 0};
    TBoardConfigView view = BoardConfigView(block);
    EXPECT_TRUE(view.roll_reverse);
    EXPECT_TRUE(view.pitch_reverse);
    EXPECT_TRUE(view.yaw_reverse);
    EXPECT_EQ(view.gains, (std::array<std::string, 5>{"1.5", "0.29", "1", "0.01", "0"}));
    // What is shown writes back the same bytes.
    EXPECT_EQ(*BuildBoardConfigBlock(view).block, (TBoardConfigBlock{0x0B, 150, 29, 100, 1, 0}));
}

TEST(ModelName, StopsAtZeroAndDecodesCyrillic) {
    const Bytes ascii = {'Q', 'u', 'a', 'd', ' ', 'X', 0, 'z', 'z', 'z'};
    EXPECT_EQ(ModelNameText(ascii), "Quad X");
    // Windows-1251 bytes. There is no zero among the ten, so all are used and the two trailing
    // spaces are kept.
    const Bytes cyrillic = {0xCB, 0xE5, 0xF2, 0xE0, 0xEA, 0xA8, 0xB9, '1', ' ', ' '};
    EXPECT_EQ(ModelNameText(cyrillic), "ЛетакЁ№1  ");
}

TEST(TelemetryText, Formats) {
    EXPECT_EQ(TenthsText(126, "V"), "12.6V");
    EXPECT_EQ(TenthsText(120, "V"), "12V");
    // The whole part of -5 tenths is 0, which has no sign of its own, so the minus must be kept
    // separately.
    EXPECT_EQ(TenthsText(-5), "-0.5");
    EXPECT_EQ(TenthsText(3599), "359.9");
    EXPECT_EQ(VersionText({2, 0, 6100}), "Talvane Q ver 2.0 build 6100");
    EXPECT_STREQ(NavigationModeName(3), "Alt hold");
    EXPECT_STREQ(NavigationModeName(9), "Land");
    EXPECT_EQ(NavigationModeName(10), nullptr);
    EXPECT_STREQ(GpsFixText(0), "No");
    // Only 0 and 255 have a meaning of their own; 1 and 254 check the values right beside them.
    EXPECT_STREQ(GpsFixText(255), "No GPS");
    EXPECT_STREQ(GpsFixText(1), "OK");
    EXPECT_STREQ(GpsFixText(254), "OK");
}

}  // namespace
}  // namespace sky::console
