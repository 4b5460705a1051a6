/*
 * Checks the path from raw stick axes to the joystick message. ExpoCurve bends an axis,
 * ShapeJoystick turns a position and the settings into four channel values and four bar values,
 * and SendJoystick encodes the channels. TJoystickPoller joins these steps: it first looks for a
 * stick, then on later ticks reads it, and it sends only when enabled, connected and holding a
 * recent reading. Its tests use a scripted stick and a clock set by hand, and a capture port shows
 * the exact bytes.
 */
#include "console/joystick_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "link/capture_port.h"
#include "link/message_types.h"

namespace sky::console {
namespace {

// The middle of an axis that runs from 0 to 65535.
constexpr uint16_t kCentre = 32768;
// A centred stick with the throttle at idle.
constexpr TJoyPosition kRest{kCentre, kCentre, 65535, kCentre};

// The curve is (B^x - 1) / (B - 1) for positive x, mirrored for negative x, with B = 10^(0.25 *
// 2^(strength / 25)). Strength 50 gives the exponent 0.25 * 4 = 1 and so B = 10.
TEST(ExpoCurve, ShapeAndLimits) {
    EXPECT_NEAR(ExpoCurve(0.5, 50), (std::sqrt(10.0) - 1) / 9, 1e-12);  // B = 10
    EXPECT_NEAR(ExpoCurve(0.5, 50), 0.2403, 1e-4);
    // Full deflection is taken as 0.99 first.
    EXPECT_NEAR(ExpoCurve(1.0, 50), 0.9747, 1e-4);
    EXPECT_EQ(ExpoCurve(1.0, 50), ExpoCurve(0.99, 50));
    // The limit holds on both sides: -3.0 is first taken as -0.99.
    EXPECT_EQ(ExpoCurve(-3.0, 50), -ExpoCurve(0.99, 50));
    // 90 % gives B of about 1075; strengths beyond 99 count as 99.
    const double b90 = std::pow(10.0, 0.25 * std::pow(2.0, 3.6));
    EXPECT_NEAR(b90, 1075, 1);
    EXPECT_NEAR(ExpoCurve(0.5, 90), (std::sqrt(b90) - 1) / (b90 - 1), 1e-12);
    EXPECT_EQ(ExpoCurve(0.3, 150), ExpoCurve(0.3, 99));
    for (double x : {0.1, 0.5, 0.9}) {
        // Equality without a tolerance: the negative side has to be the exact mirror of the
        // positive one.
        EXPECT_EQ(ExpoCurve(-x, 30), -ExpoCurve(x, 30));
        EXPECT_LT(ExpoCurve(x, 30), x);  // flatter in the middle
    }
    EXPECT_EQ(ExpoCurve(0, 70), 0);
}

TEST(ShapeJoystick, ChannelValuesForTheStickPositions) {
    struct Case {
        const char* what;
        TJoyPosition position;
        TJoystickSettings settings;
        int32_t roll, pitch, throttle, yaw;
    };
    TJoystickSettings lin;
    TJoystickSettings expo50;
    // The index counts steps of 10 %, so 5 is 50 % and index 1 below is 10 %.
    expo50.expo_index = 5;
    TJoystickSettings trimmed10;
    trimmed10.expo_index = 1;
    // A trim of 3000 shifts the axis by -0.2, which is -240 on the channel: 3000 becomes 2760. The
    // same trim without expo has no effect, as the trimmed_lin case shows.
    trimmed10.roll_trim = 3000;
    TJoystickSettings trimmed_lin;
    trimmed_lin.roll_trim = 3000;
    TJoystickSettings throttle_reversed;
    // The throttle axis is already turned round when this flag is off: Z at 65535 gives 1800. With
    // the flag set the channel follows Z and gives 4199.
    throttle_reversed.throttle_reverse = true;
    TJoystickSettings roll_pitch_yaw_reversed;
    roll_pitch_yaw_reversed.roll_reverse = true;
    roll_pitch_yaw_reversed.pitch_reverse = true;
    roll_pitch_yaw_reversed.yaw_reverse = true;
    const Case cases[] = {
        {"centred, idle", kRest, lin, 3000, 3000, 1800, 3000},
        {"full right roll", {65535, kCentre, 65535, kCentre}, lin, 4199, 3000, 1800, 3000},
        {"full left, full throttle", {0, kCentre, 0, kCentre}, lin, 1800, 3000, 4199, 3000},
        {"expo 50% at half right",
         {49152, kCentre, 65535, kCentre},
         expo50,
         3288,
         3000,
         1800,
         3000},
        {"expo 50% full right", {65535, kCentre, 65535, kCentre}, expo50, 4169, 3000, 1800, 3000},
        {"trim with expo", kRest, trimmed10, 2760, 3000, 1800, 3000},
        {"trim without expo", kRest, trimmed_lin, 3000, 3000, 1800, 3000},
        {"throttle reversed follows Z",
         {kCentre, kCentre, 65535, kCentre},
         throttle_reversed,
         3000,
         3000,
         4199,
         3000},
        {"reversed axes",
         {65535, 0, 65535, 65535},
         roll_pitch_yaw_reversed,
         1800,
         4199,
         1800,
         1800},
    };
    // A channel is the axis, from -1 to 1, times 1200 plus 3000, cut to a whole number. Full right
    // is 32767 / 32768, a little under 1, so it gives 4199 and not 4200. With expo 50 %, half
    // right is 0.2403 * 1200 + 3000 = 3288.
    for (const Case& c : cases) {
        const TJoystickFrame f = ShapeJoystick(c.position, c.settings);
        EXPECT_EQ(f.roll, c.roll) << c.what;
        EXPECT_EQ(f.pitch, c.pitch) << c.what;
        EXPECT_EQ(f.throttle, c.throttle) << c.what;
        EXPECT_EQ(f.yaw, c.yaw) << c.what;
    }
}

TEST(ShapeJoystick, BarsShowRawAxesOrTheCurve) {
    TJoystickSettings s;
    TJoystickFrame f = ShapeJoystick({100, 200, 300, 400}, s);
    EXPECT_EQ(f.roll_bar, 100);
    EXPECT_EQ(f.pitch_bar, 200);
    // The throttle bar runs against the raw axis, so that idle at 65535 shows as an empty bar.
    EXPECT_EQ(f.throttle_bar, 65535 - 300);
    EXPECT_EQ(f.yaw_bar, 400);
    // With expo the bars show the shaped axis; a trim can push it past the end.
    s.expo_index = 5;
    s.yaw_trim = -3000;
    f = ShapeJoystick({49152, kCentre, 0, 65535}, s);
    // The shaped value is put back on the axis scale: 0.2403 * 32768 + 32768 is about 40642.
    EXPECT_EQ(f.roll_bar, static_cast<int32_t>(ExpoCurve(0.5, 50) * 32768 + 32768));
    EXPECT_EQ(f.pitch_bar, 32768);
    EXPECT_EQ(f.throttle_bar, 65535);  // the throttle is never shaped
    EXPECT_GT(f.yaw_bar, 65535);
    // The sum of curve and trim is not limited again: 0.9747 + 0.2 = 1.1747 gives 4409, above the
    // 4199 that a full axis gives without trim.
    EXPECT_EQ(f.yaw, static_cast<int32_t>((ExpoCurve(0.99, 50) + 0.2f) * 1200 + 3000));
}

TEST(JoystickMessage, RollPitchThrottleYawHighByteFirst) {
    TLinkStats stats;
    CapturePort port;
    TPacketBuilder builder(stats, &port);
    // Each channel takes two bytes: 4199 is 0x1067, 3000 is 0x0BB8, 1800 is 0x0708 and 2760 is
    // 0x0AC8.
    SendJoystick(builder, {.roll = 4199, .pitch = 3000, .throttle = 1800, .yaw = 2760});
    EXPECT_EQ(port.Take(),
              EncodeFrame(msg::kJoystick, {0x10, 0x67, 0x0B, 0xB8, 0x07, 0x08, 0x0A, 0xC8}));
}

TEST(JoystickPollInterval, OneForEachRate) {
    // Indexes outside 0 to 3 give no interval. -1 matters because a combo box reports it when
    // nothing is selected.
    const std::pair<int, std::optional<int>> cases[] = {
        {0, 500}, {1, 200}, {2, 100}, {3, 50}, {-1, std::nullopt}, {4, std::nullopt}};
    for (auto [index, interval] : cases) EXPECT_EQ(JoystickPollInterval(index), interval) << index;
}

// Sticks that can be plugged in and pulled out by the test.
class ScriptedSticks : public JoystickSource {
public:
    std::vector<std::string> names;
    // May be shorter than names. A stick with a name but no position is listed, yet every read of
    // it fails.
    std::vector<TJoyPosition> positions;
    std::vector<int> reads;

    std::vector<std::string> Names() override { return names; }
    bool Read(int index, TJoyPosition& position) override {
        // Recorded before the range check, so failed reads are listed too.
        reads.push_back(index);
        if (index >= static_cast<int>(positions.size())) return false;
        position = positions[index];
        return true;
    }
};

// Drives one TJoystickPoller by hand. The poller is a member because it carries state from tick to
// tick: whether a stick was found, and the last good reading with its age. Time stands still
// unless a test changes now_ms.
class JoystickPollerTest : public ::testing::Test {
protected:
    // One poll at the clock's time now_ms, every interval_ms.
    TJoystickTick Tick(bool enabled, bool connected = true, int index = 0) {
        TJoystickPoll poll;
        poll.joystick_index = index;
        poll.settings = settings;
        poll.enabled = enabled;
        poll.connected = connected;
        poll.now_ms = now_ms;
        poll.interval_ms = interval_ms;
        return poller.Tick(sticks, poll, builder);
    }

    ScriptedSticks sticks;
    TJoystickSettings settings;
    TJoystickPoller poller;
    TLinkStats stats;
    CapturePort port;
    // Uses stats and port, so it has to be declared after them.
    TPacketBuilder builder{stats, &port};
    int64_t now_ms = 1000;
    int interval_ms = 100;
};

TEST_F(JoystickPollerTest, WaitsForAJoystickThenReadsIt) {
    TJoystickTick tick = Tick(true);
    EXPECT_EQ(tick.status, "No Joysticks");
    EXPECT_FALSE(tick.frame);
    EXPECT_EQ(Tick(true).status, "No Joysticks");  // tried again on every tick
    // While no stick is listed the poller asks for the names but must not try to read.
    EXPECT_TRUE(sticks.reads.empty());

    sticks.names = {"Stick A"};
    sticks.positions = {{65535, kCentre, 65535, kCentre}};
    tick = Tick(true);  // found: nothing else on this tick
    EXPECT_TRUE(poller.joystick_found());
    EXPECT_FALSE(tick.status);
    EXPECT_FALSE(tick.frame);
    EXPECT_TRUE(port.bytes.empty());

    // Not enabled: the position is read and shaped for the display, but no message goes out.
    tick = Tick(false);
    EXPECT_EQ(tick.status, "Joystick detected");
    ASSERT_TRUE(tick.frame);
    EXPECT_EQ(tick.frame->roll, 4199);
    EXPECT_FALSE(tick.sent);
    EXPECT_TRUE(port.bytes.empty());

    tick = Tick(true);
    EXPECT_EQ(tick.status, "Joystick ACTIVE");
    EXPECT_TRUE(tick.sent);
    EXPECT_EQ(port.Take(),
              EncodeFrame(msg::kJoystick, {0x10, 0x67, 0x0B, 0xB8, 0x07, 0x08, 0x0B, 0xB8}));
}

TEST_F(JoystickPollerTest, WithoutTheBoardTheDisplayStillRuns) {
    sticks.names = {"Stick A"};
    sticks.positions = {kRest};
    Tick(true);
    // Without a connection the status and the frame are the same as with one; just the sending is
    // left out.
    const TJoystickTick tick = Tick(true, /*connected=*/false);
    EXPECT_EQ(tick.status, "Joystick ACTIVE");
    EXPECT_TRUE(tick.frame);
    EXPECT_FALSE(tick.sent);
    EXPECT_TRUE(port.bytes.empty());
}

TEST_F(JoystickPollerTest, TheChosenStickIsRead) {
    sticks.names = {"Stick A", "Stick B"};
    sticks.positions = {kRest, {0, kCentre, 65535, kCentre}};
    // The first tick with a stick present is spent on finding it, so the tests make one before the
    // tick they check.
    Tick(true);
    // "#2" reads the second stick.
    const TJoystickTick tick = Tick(true, true, 1);
    EXPECT_EQ(sticks.reads.back(), 1);
    EXPECT_EQ(tick.frame->roll, 1800);
    EXPECT_TRUE(tick.sent);
}

TEST_F(JoystickPollerTest, AStickListedButNeverReadSendsNothing) {
    sticks.names = {"Stick A"};  // listed, but every read fails
    Tick(true);
    // There has never been a good reading, so there is nothing to bridge the gap with and even the
    // first of these ticks must stay silent.
    for (int i = 0; i < 5; ++i) {
        now_ms += interval_ms;
        const TJoystickTick tick = Tick(true);
        EXPECT_EQ(tick.status, "Joystick not answering");
        EXPECT_FALSE(tick.frame);
        EXPECT_FALSE(tick.sent);
    }
    EXPECT_TRUE(port.bytes.empty());
}

// The stick is read at 1000 ms and then pulled out: its reading is used while
// it is at most two poll intervals old, then nothing is shown or sent until
// the stick answers again.
TEST_F(JoystickPollerTest, AReadingOlderThanTwoIntervalsIsNotSent) {
    // The limit of two intervals is inclusive: at 100 ms a reading 200 ms old is still sent and
    // one 201 ms old is not. The 500 and 50 ms cases show that the limit follows the interval and
    // is no fixed time.
    struct Case {
        int interval_ms;
        int64_t age_ms;
        bool fresh;
    };
    const Case cases[] = {{100, 100, true},   {100, 200, true},  {100, 201, false},
                          {100, 5000, false}, {500, 1000, true}, {500, 1001, false},
                          {50, 101, false}};
    for (const Case& c : cases) {
        const std::string what =
            std::to_string(c.interval_ms) + " ms, " + std::to_string(c.age_ms) + " ms old";
        // The cases share one fixture, so the poller is replaced to forget the stick and the
        // reading of the case before.
        poller = TJoystickPoller{};
        interval_ms = c.interval_ms;
        sticks.names = {"Stick A"};
        sticks.positions = {{65535, kCentre, 65535, kCentre}};
        now_ms = 1000;
        Tick(true);
        ASSERT_TRUE(Tick(true).sent) << what;
        // Empties the port, so that what is found there later was sent after the stick was pulled
        // out.
        port.Take();

        sticks.positions.clear();  // pulled out
        now_ms = 1000 + c.age_ms;
        TJoystickTick tick = Tick(true);
        EXPECT_EQ(tick.sent, c.fresh) << what;
        EXPECT_EQ(tick.frame.has_value(), c.fresh) << what;
        EXPECT_EQ(tick.status, c.fresh ? "Joystick ACTIVE" : "Joystick not answering") << what;
        if (c.fresh) {
            // The last reading, exactly as read.
            EXPECT_EQ(port.Take(),
                      EncodeFrame(msg::kJoystick, {0x10, 0x67, 0x0B, 0xB8, 0x07, 0x08, 0x0B, 0xB8}))
                << what;
        } else {
            EXPECT_TRUE(port.bytes.empty()) << what;
            // The missing stick is reported in place of "Joystick detected" when sending is
            // disabled too.
            EXPECT_EQ(Tick(false).status, "Joystick not answering") << what;
        }

        sticks.positions = {kRest};  // plugged in again
        now_ms += c.interval_ms;
        tick = Tick(true);
        EXPECT_EQ(tick.status, "Joystick ACTIVE") << what;
        EXPECT_TRUE(tick.sent) << what;
        // The new reading is used at once, with no extra tick for finding the stick: 0x0B 0xB8 is
        // 3000, the centre, where the old reading had 4199 for roll.
        EXPECT_EQ(port.Take(),
                  EncodeFrame(msg::kJoystick, {0x0B, 0xB8, 0x0B, 0xB8, 0x07, 0x08, 0x0B, 0xB8}))
            << what;
    }
}

TEST_F(JoystickPollerTest, AnotherSticksReadingDoesNotCount) {
    sticks.names = {"Stick A", "Stick B"};
    sticks.positions = {kRest};  // "#2" cannot be read
    Tick(true);
    EXPECT_TRUE(Tick(true, true, 0).sent);
    port.Take();
    // The clock has not moved, so the first stick's reading is as fresh as it can be. It is
    // refused because it belongs to another index.
    const TJoystickTick tick = Tick(true, true, 1);
    EXPECT_EQ(tick.status, "Joystick not answering");
    EXPECT_FALSE(tick.sent);
    EXPECT_TRUE(port.bytes.empty());
}

TEST(AxisRanges, KeepTheExtremesOfEachAxis) {
    TAxisRanges ranges;
    EXPECT_FALSE(ranges.seen);
    // The first position must set both ends of each range. A low end that started at 0 would stay
    // there and never show 100 or 30000.
    ranges.Add({100, 32768, 65535, 7});
    ranges.Add({60000, 30000, 65000, 7});
    EXPECT_TRUE(ranges.seen);
    // Each axis is tracked by itself: on the second one the low comes from the later position and
    // the high from the earlier. An axis that did not move has equal ends.
    EXPECT_EQ(ranges.low, (std::array<uint16_t, 4>{100, 30000, 65000, 7}));
    EXPECT_EQ(ranges.high, (std::array<uint16_t, 4>{60000, 32768, 65535, 7}));
}

}  // namespace
}  // namespace sky::console
