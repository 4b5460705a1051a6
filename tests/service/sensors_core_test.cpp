/*
 * Checks, without opening a window, the code that turns sensor and debug payloads into numbers,
 * text and bytes to send. The helpers build payloads by hand: debug floats go in lowest byte
 * first, raw readings highest byte first. Most tests hand a payload or sample straight to the code
 * under test, while the raw readings go through the dispatcher into the link's telemetry and are
 * read from there. Noise and settings objects keep state between calls, so each case or test
 * starts with a new one.
 */
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "link/dispatcher.h"
#include "link/message_types.h"
#include "service/debug_values.h"
#include "service/raw_sensors.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Shifting the bit pattern fixes the byte order whatever the host uses: 1.0f is 0x3F800000 and
// goes out as 00 00 80 3F.
void PutFloat(Bytes& out, float v) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(bits >> (8 * b)));
}

// The count byte is taken as given, not worked out from the values, so a case can claim more or
// fewer values than it carries.
Bytes DebugPayload(uint8_t count, std::initializer_list<float> values) {
    Bytes p{count};
    for (float v : values) PutFloat(p, v);
    return p;
}

RawReadings Gyro(int16_t x) { return {x, 0, 0, 0, 0, 0, 0, 0, 0}; }

// Each step gives (3 * old noise + size of the jump) / 4 in whole numbers. From zero, a jump to
// 100 gives 25; a repeat gives 75 / 4 = 18, then 54 / 4 = 13. In the full swing the jump is 65535,
// which needs a type wider than 16 bits.
TEST(RawSensorNoise, AveragesTheJumpsWithWeightOneQuarter) {
    struct Case {
        const char* name;
        std::vector<RawReadings> samples;
        int16_t noise_x;  // after the last sample
    };
    const Case cases[] = {
        {"first sample against the zero start", {Gyro(100)}, 25},
        {"a still reading decays to three quarters", {Gyro(100), Gyro(100)}, 18},
        {"decays again", {Gyro(100), Gyro(100), Gyro(100)}, 13},
        {"negative jumps count by size", {Gyro(-100)}, 25},
        {"the full 16-bit swing", {Gyro(-32768), Gyro(32767)}, (3 * 8192 + 65535) / 4},
        {"truncates toward zero", {Gyro(3)}, 0},
    };
    for (const Case& c : cases) {
        RawSensorNoise noise;
        for (const RawReadings& s : c.samples) noise.Apply(s);
        EXPECT_EQ(noise.noise()[0], c.noise_x) << c.name;
        for (size_t i = 1; i < kRawReadingCount; ++i) EXPECT_EQ(noise.noise()[i], 0) << c.name;
    }
}

// With zero as the start, one sample leaves a quarter of each reading, 4 / 4 = 1 up to 36 / 4 = 9,
// so a mixed-up index would show.
TEST(RawSensorNoise, EveryReadingHasItsOwnNoise) {
    RawSensorNoise noise;
    noise.Apply({4, 8, 12, 16, 20, 24, 28, 32, 36});
    EXPECT_EQ(noise.noise(), (RawReadings{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(RawReadings, ComeFromTheTelemetryTheDispatcherFilled) {
    TLinkState link;
    LinkEvents events;
    Bytes p{block::kRawSensors};
    // High byte first: -2 becomes FF FE and 300 becomes 01 2C.
    for (int16_t v : {1, -2, 3, -4, 5, -6, 7, -8, 300}) {
        p.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        p.push_back(static_cast<uint8_t>(v));
    }
    DispatchMessage(link, events, msg::kConfigBlock, p);
    EXPECT_EQ(RawReadingsOf(link.telemetry), (RawReadings{1, -2, 3, -4, 5, -6, 7, -8, 300}));
}

// The count and the number of whole floats that arrived both limit the lines; the smaller one
// decides.
TEST(DebugLines, ShowTheValuesThatArrived) {
    struct Case {
        const char* name;
        Bytes payload;
        Lines lines;
    };
    Bytes cut = DebugPayload(3, {1.0f, 2.5f});
    cut.insert(cut.end(), {0x00, 0x00, 0x80});  // three bytes of a third value
    const Case cases[] = {
        {"two values", DebugPayload(2, {1.0f, 2.5f}), {"a1=1", "a2=2.5"}},
        {"count 0 empties", DebugPayload(0, {1.0f}), {}},
        {"seven digits", DebugPayload(2, {3.14159265f, -0.5f}), {"a1=3.141593", "a2=-0.5"}},
        {"count above the bytes", cut, {"a1=1", "a2=2.5"}},
        {"count 255 with no values", {255}, {}},
        {"fewer values shown than sent", DebugPayload(1, {7.0f, 8.0f}), {"a1=7"}},
        {"no payload at all", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(DebugLines(c.payload), c.lines) << c.name;
}

TEST(DebugSettingsBlock, PlusSendsTheFirstValueTenHigher) {
    DebugSettingsBlock block;
    ASSERT_EQ(block.Parse({"1.5", "0", "0"}), std::nullopt);
    block.AddToFirst(10);
    // 1.5 + 10 = 11.5, which is 0x41380000, sent lowest byte first.
    const Bytes expected{0x00, 0x00, 0x38, 0x41, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(block.bytes().begin(), block.bytes().end()), expected);
}

TEST(DebugSettingsBlock, ShowsTheBoardsValuesWithFifteenDigits) {
    Bytes wire;
    for (float v : {11.5f, 0.1f, -3.0f}) PutFloat(wire, v);
    DebugSettingsBlock block;
    block.Receive(wire);
    EXPECT_EQ(block.ShownTexts(), (DebugSettingsBlock::Texts{"11.5", "0.100000001490116", "-3"}));
}

TEST(DebugSettingsBlock, AShortBlockReplacesOnlyItsBytes) {
    DebugSettingsBlock block;
    ASSERT_EQ(block.Parse({"1", "2", "3"}), std::nullopt);
    Bytes wire;
    PutFloat(wire, 9.0f);
    wire.push_back(0xFF);  // one byte of the second value
    block.Receive(wire);
    EXPECT_EQ(block.value(0), 9.0f);
    EXPECT_EQ(block.value(2), 3.0f);
}

TEST(DebugSettingsBlock, ABoxWithoutANumberStopsTheParse) {
    DebugSettingsBlock block;
    EXPECT_EQ(block.Parse({"4", "x1", "6"}), "'x1' is not a valid floating point value");
    EXPECT_EQ(block.value(0), 4.0f);  // parsed before the failing box
    EXPECT_EQ(block.value(1), 0.0f);
    EXPECT_EQ(block.value(2), 0.0f);
}

}  // namespace
}  // namespace sky::console
