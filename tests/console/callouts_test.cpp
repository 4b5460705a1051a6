// Spoken callouts as a core: telemetry and a clock in, texts out in speaking
// order. Each step drains the queue, as the speaker does when it is idle.
#include "console/callouts.h"

#include <gtest/gtest.h>

#include <functional>

#include "link/message_types.h"

namespace sky::console {
namespace {

using Texts = std::vector<std::string>;

class CalloutsTest : public ::testing::Test {
protected:
    CalloutsTest() { monitor.Begin(0); }

    Texts Drain() {
        Texts texts;
        while (auto c = queue.Pop()) texts.push_back(c->text);
        return texts;
    }
    // One message at `now`, heard as a frame too.
    Texts Message(int64_t now, uint8_t type, const std::function<void(TTelemetry&)>& set) {
        set(t);
        monitor.OnTelemetry(type, t, now);
        monitor.Tick(now, ++frames);
        return Drain();
    }
    Texts Power(int64_t now, int16_t vbat) {
        return Message(now, msg::kPower, [&](TTelemetry& x) { x.Vbat1 = vbat; });
    }
    Texts Navigation(int64_t now, uint8_t mode, uint8_t line, int32_t baro_dm = 0) {
        return Message(now, msg::kNavigation, [&](TTelemetry& x) {
            x.flight_mode = mode;
            x.mission_line = line;
            x.baro_alt = baro_dm;
        });
    }
    // Ticks every 100 ms up to `until` with no frame, collecting what is said and when.
    std::vector<std::pair<int64_t, std::string>> Silence(int64_t from, int64_t until) {
        std::vector<std::pair<int64_t, std::string>> said;
        for (int64_t now = from; now <= until; now += 100) {
            monitor.Tick(now, frames);
            for (auto& text : Drain()) said.emplace_back(now, text);
        }
        return said;
    }

    CalloutQueue queue;
    CalloutMonitor monitor{queue};
    TTelemetry t;
    uint32_t frames = 0;
};

TEST(CalloutQueueTest, NewerOfAKindReplacesTheUnspokenOneAndTheLinkGoesFirst) {
    CalloutQueue queue;
    queue.Push({CalloutKind::arm, "Armed"});
    queue.Push({CalloutKind::mode, "Mode: auto"});
    queue.Push({CalloutKind::arm, "Disarmed"});
    queue.Push({CalloutKind::battery, "Battery low, 10.4 volts"});
    queue.Push({CalloutKind::link, "Link lost"});
    queue.Push({CalloutKind::battery, "Battery low, 10.3 volts"});
    Texts order;
    while (auto c = queue.Pop()) order.push_back(c->text);
    EXPECT_EQ(order, (Texts{"Link lost", "Disarmed", "Mode: auto", "Battery low, 10.3 volts"}));
}

TEST_F(CalloutsTest, BatteryThresholdHasHysteresisAndRepeatsAtMostEveryMinute) {
    // The first voltage, 12.6 V, makes it three cells: low under 10.5 V,
    // fine again from 10.8 V.
    struct Step {
        int64_t at_ms;
        int16_t vbat;
        Texts said;
    };
    const Step steps[] = {
        {0, 126, {}},
        {1000, 104, {"Battery low, 10.4 volts"}},
        {2000, 105, {}},  // at the limit, still low: no chatter
        {3000, 104, {}},
        {4000, 107, {}},
        {5000, 108, {}},  // fine again
        {6000, 104, {}},  // low again within the minute: not repeated yet
        {61000, 103, {"Battery low, 10.3 volts"}},
        {62000, 105, {}},
        {121000, 100, {"Battery low, 10 volts"}},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(Power(s.at_ms, s.vbat), s.said) << "at " << s.at_ms << " ms, " << s.vbat;
    }
    EXPECT_EQ(monitor.cells(), 3);
    EXPECT_FLOAT_EQ(monitor.battery_threshold(), 10.5f);
}

TEST_F(CalloutsTest, CellsAreGuessedFromTheFirstVoltageAndTheThresholdIsASetting) {
    struct Case {
        int16_t first;
        int cells;
    };
    for (const Case c : {Case{84, 2}, Case{111, 3}, Case{126, 3}, Case{140, 4}, Case{168, 4},
                         Case{252, 6}, Case{0, 0}}) {
        EXPECT_EQ(GuessCells(c.first), c.cells) << c.first;
    }
    CalloutSettings settings;
    settings.cell_low_volts = 3.7f;
    monitor.SetSettings(settings);
    EXPECT_EQ(Power(0, 0), Texts{});  // no battery yet: nothing to guess from
    EXPECT_EQ(Power(100, 168), Texts{});
    EXPECT_EQ(monitor.cells(), 4);
    EXPECT_EQ(Power(200, 147), Texts{"Battery low, 14.7 volts"});
}

TEST_F(CalloutsTest, LinkLostAfterThreeSecondsRepeatedEveryFifteenAndBack) {
    Power(0, 126);
    Power(1000, 126);
    const auto said = Silence(1100, 40000);
    const std::vector<std::pair<int64_t, std::string>> expected = {
        {4000, "Link lost"}, {19000, "Link lost"}, {34000, "Link lost"}};
    EXPECT_EQ(said, expected);
    EXPECT_EQ(Power(40100, 126), Texts{"Link back"});
    EXPECT_TRUE(Silence(40200, 43000).empty());
}

TEST_F(CalloutsTest, ClosingThePortOnPurposeIsNoLostLink) {
    auto arm = [&](int64_t now) {
        return Message(now, msg::kArmState, [](TTelemetry& x) { x.armed = 1; });
    };
    Power(0, 126);
    monitor.End();  // disarmed: nothing to say
    EXPECT_TRUE(Silence(600, 30000).empty());

    monitor.Begin(30000);
    EXPECT_TRUE(Silence(30000, 40000).empty());  // nothing heard yet: no link to lose
    EXPECT_EQ(arm(40000), Texts{"Armed"});
    monitor.End();  // armed: said once, and the silence after it is no lost link
    EXPECT_EQ(Drain(), Texts{"Disconnected"});
    EXPECT_TRUE(Silence(40600, 80000).empty());

    // Connected again: the state is learned afresh, and no "Link back".
    monitor.Begin(90000);
    EXPECT_EQ(arm(90100), Texts{"Armed"});
}

TEST_F(CalloutsTest, APortThatFailsWhileArmedIsALostLink) {
    Power(0, 126);
    monitor.Failed();  // disarmed: the link is simply done
    EXPECT_TRUE(Silence(600, 30000).empty());

    monitor.Begin(30000);
    EXPECT_EQ(Message(40000, msg::kArmState, [](TTelemetry& x) { x.armed = 1; }), Texts{"Armed"});
    monitor.Failed();
    const auto said = Silence(40600, 44000);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], (std::pair<int64_t, std::string>{43000, "Link lost"}));

    monitor.Begin(50000);
    EXPECT_EQ(Message(50100, msg::kArmState, [](TTelemetry& x) { x.armed = 1; }),
              (Texts{"Link back", "Armed"}));
}

TEST_F(CalloutsTest, ArmModeFixWaypointAndAltitudeFollowTheirChanges) {
    CalloutSettings settings;
    settings.kinds[static_cast<size_t>(CalloutKind::altitude)] = true;
    settings.altitude_step_m = 50;
    monitor.SetSettings(settings);
    auto arm = [&](int64_t now, uint8_t armed) {
        return Message(now, msg::kArmState, [&](TTelemetry& x) { x.armed = armed; });
    };
    auto gps = [&](int64_t now, uint8_t fix) {
        return Message(now, msg::kGps, [&](TTelemetry& x) {
            x.fix = fix;
            x.fix_valid = fix != 0 && fix != 255;
        });
    };
    EXPECT_EQ(arm(0, 0), Texts{});
    EXPECT_EQ(arm(100, 1), Texts{"Armed"});
    EXPECT_EQ(arm(200, 1), Texts{});
    EXPECT_EQ(Navigation(300, 2, 0, 1000), Texts{});  // the first mode heard is not news
    EXPECT_EQ(Navigation(400, 5, 0, 1200), Texts{"Mode: return"});
    EXPECT_EQ(Navigation(500, 10, 0, 1200), Texts{});  // no name: nothing to say
    EXPECT_EQ(Navigation(600, 6, 0, 1200), Texts{"Mode: auto"});
    EXPECT_EQ(Navigation(700, 6, 1, 1200), Texts{"Waypoint 1"});
    EXPECT_EQ(Navigation(800, 6, 2, 1400), Texts{"Waypoint 2"});
    EXPECT_EQ(Navigation(900, 6, 2, 1560), Texts{"Altitude 150 metres"});
    EXPECT_EQ(Navigation(1000, 6, 2, 1300), Texts{});  // 130 m: within a step of 150
    EXPECT_EQ(Navigation(1100, 3, 0, 990), (Texts{"Mode: alt hold", "Altitude 100 metres"}));
    EXPECT_EQ(Navigation(1200, 3, 1, 990), Texts{});  // lines change outside a mission
    EXPECT_EQ(gps(1300, 0), Texts{});                 // no fix yet: nothing was lost
    EXPECT_EQ(gps(1400, 3), Texts{});
    EXPECT_EQ(gps(1500, 0), Texts{"GPS fix lost"});
    EXPECT_EQ(gps(1600, 255), Texts{});
    EXPECT_EQ(gps(1700, 3), Texts{"GPS fix regained"});
    EXPECT_EQ(arm(1800, 0), Texts{"Disarmed"});
}

TEST_F(CalloutsTest, KindsTurnedOffAndCalloutsOffSayNothing) {
    CalloutSettings settings;
    settings.kinds[static_cast<size_t>(CalloutKind::arm)] = false;
    monitor.SetSettings(settings);
    EXPECT_EQ(Message(0, msg::kArmState, [](TTelemetry& x) { x.armed = 1; }), Texts{});
    EXPECT_EQ(Navigation(100, 2, 0, 5000), Texts{});
    EXPECT_EQ(Navigation(200, 3, 0, 9000), (Texts{"Mode: alt hold"}));  // altitude off by default
    settings.enabled = false;
    monitor.SetSettings(settings);
    EXPECT_EQ(Navigation(300, 4, 0), Texts{});
    EXPECT_TRUE(Silence(400, 10000).empty());
}

TEST(CalloutTextsTest, EveryTextOfTheTableHasASample) {
    const auto texts = SampleCalloutTexts();
    EXPECT_EQ(texts.size(), 10u + 10u);  // ten callouts, ten mode names
    for (const auto& text : texts) EXPECT_EQ(text.find('%'), std::string::npos) << text;
}

}  // namespace
}  // namespace sky::console
