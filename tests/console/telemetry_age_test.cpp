// The age of the telemetry on show, counted on the one-second tick.
#include "console/telemetry_age.h"

#include <gtest/gtest.h>

namespace sky::console {
namespace {

// The count stays at zero for ten ticks. Without a first frame there are no old values to mark,
// whether the link is open or closed.
TEST(TelemetryAgeTest, NothingHeardIsNeverStale) {
    TelemetryAge age;
    for (int i = 0; i < 10; ++i) age.SecondTick(0);
    EXPECT_FALSE(age.Stale(true));
    EXPECT_FALSE(age.Stale(false));
}

TEST(TelemetryAgeTest, SilenceOnAnOpenLinkAfterThreeSecondsAClosedOneAfterOne) {
    struct Step {
        uint32_t frames;  // the link's count at the tick
        bool stale_linked;
        bool stale_closed;
        int seconds;
    };
    // A changed count sets the age to 0 and an equal one adds a second. An open link is stale from
    // 3 s, a closed one from 1 s, so the second row is stale only when closed.
    const Step steps[] = {
        {5, false, false, 0},  {5, false, true, 1}, {5, false, true, 2},
        {5, true, true, 3},    {9, false, false, 0},  // frames again: current at once
        {9, false, true, 1},   {9, false, true, 2},   {9, true, true, 3},
    };
    TelemetryAge age;
    int tick = 0;
    for (const Step& s : steps) {
        age.SecondTick(s.frames);
        EXPECT_EQ(age.Stale(true), s.stale_linked) << tick;
        EXPECT_EQ(age.Stale(false), s.stale_closed) << tick;
        EXPECT_EQ(age.seconds(), s.seconds) << tick;
        ++tick;
    }
    EXPECT_EQ(age.AgeText(), "no data 3 s");
}

// The unit changes at 120 s and at 7200 s, and the division rounds down: 7199 s gives 119 whole
// minutes.
TEST(TelemetryAgeTest, AgeTextStaysShort) {
    const struct {
        int seconds;
        const char* text;
    } cases[] = {{0, "no data 0 s"},      {119, "no data 119 s"}, {120, "no data 2 min"},
                 {7199, "no data 119 min"}, {7200, "no data 2 h"},  {360000, "no data 100 h"}};
    for (const auto& c : cases) EXPECT_EQ(TelemetryAge::AgeText(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace sky::console
