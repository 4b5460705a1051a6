// The "Joystick Control" group and its calibration window over a scripted stick.
#include "console/joystick_group.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include "console/joystick_calibration.h"
#include "console_fixture.h"
#include "link/message_types.h"
#include "platform/gauge_widget.h"
#include "platform/sdl_joysticks.h"
#include "tests/support/virtual_stick.h"

namespace sky::console {
namespace {

// Names and positions are set separately, so a stick can be listed and still fail to be read.
// last_index holds the index last asked for, even when that read failed.
class ScriptedSticks : public JoystickSource {
public:
    std::vector<std::string> names;
    std::vector<TJoyPosition> positions;
    int last_index = -1;

    std::vector<std::string> Names() override { return names; }
    bool Read(int index, TJoyPosition& position) override {
        last_index = index;
        if (index >= static_cast<int>(positions.size())) return false;
        position = positions[index];
        return true;
    }
};

// Works on the joystick group inside the main form, so a tick goes through the real check boxes,
// combo boxes and sliders and ends at the fixture's port. The tests call Timer3Timer directly and
// do not wait for the timer.
class JoystickGroupTest : public ConsoleTest {
protected:
    JoystickGroup& group() { return *form.joystick; }
    ScriptedSticks sticks;
};

TEST_F(JoystickGroupTest, WithoutJoysticksTheStatusSaysSoAndNothingIsSent) {
    group().CheckBox6->setChecked(true);
    group().Timer3Timer();
    EXPECT_EQ(group().jstatus->text(), "No Joysticks");
    // A source with no sticks must look the same as having no source at all.
    group().SetSource(&sticks);
    group().Timer3Timer();
    EXPECT_EQ(group().jstatus->text(), "No Joysticks");
    EXPECT_TRUE(port.bytes.empty());
}

TEST_F(JoystickGroupTest, TheChosenStickIsShapedShownAndSent) {
    group().SetSource(&sticks);
    sticks.names = {"Stick A", "Stick B"};
    sticks.positions = {{32768, 32768, 65535, 32768}, {49152, 0, 0, 32768}};
    group().ComboBox4->setCurrentIndex(1);  // "#2"
    group().ComboBox3->setCurrentIndex(5);  // 50%
    group().jpitchrev->setChecked(true);
    group().Timer3Timer();  // found
    // The tick that finds the stick leaves the status as it was; text and bars follow on the next
    // one.
    EXPECT_EQ(group().jstatus->text(), "-");
    group().Timer3Timer();
    EXPECT_EQ(sticks.last_index, 1);
    EXPECT_EQ(group().jstatus->text(), "Joystick detected");
    EXPECT_TRUE(port.bytes.empty());
    // Half right with the curve; pitch reversed to full forward; full throttle.
    EXPECT_EQ(group().jrollbar->progress(), 32768 + static_cast<int>(ExpoCurve(0.5, 50) * 32768));
    EXPECT_EQ(group().jthrbar->progress(), 65535);
    EXPECT_EQ(group().jyawbar->progress(), 32768);

    group().CheckBox6->setChecked(true);
    // The trim is applied because a curve is chosen. It adds 0.1 * 1200 = 120 to the centre,
    // giving 3120 or 0x0C30.
    group().jyawtrim->setValue(-1500);  // +0.1 on the yaw axis
    group().Timer3Timer();
    EXPECT_EQ(group().jstatus->text(), "Joystick ACTIVE");
    // Roll 3288, pitch 4169 (0.99 first), throttle 4199, yaw 3120.
    EXPECT_EQ(port.Take(),
              EncodeFrame(msg::kJoystick, {0x0C, 0xD8, 0x10, 0x49, 0x10, 0x67, 0x0C, 0x30}));

    // Losing the board stops the messages but not the display, and the status still reads ACTIVE.
    link.flags.connected = false;
    group().Timer3Timer();
    EXPECT_EQ(group().jstatus->text(), "Joystick ACTIVE");
    EXPECT_TRUE(port.bytes.empty());
}

// A real (virtual) stick pulled out while its position goes to the board:
// its last reading is sent no longer than two poll intervals, then nothing
// until it is plugged in again.
TEST_F(JoystickGroupTest, AStickPulledOutWhileSendingStopsTheMessagesUntilItIsBack) {
    SdlJoysticks sdl;
    // The list must be empty at the start: a real stick on the machine could take index 0, which
    // is the one read here.
    ASSERT_TRUE(sdl.Names().empty()) << sdl.error();  // starts SDL's joystick part
    int64_t now_ms = 0;
    group().SetSource(&sdl);
    group().SetClock([&now_ms] { return now_ms; });
    const int interval = group().Timer3->interval();
    // Moves the clock by exactly one interval before each tick, so the number of ticks since the
    // last good read gives the age of the reading in intervals.
    auto tick = [&] {
        now_ms += interval;
        group().Timer3Timer();
        return port.Take();
    };
    const auto full_right =
        EncodeFrame(msg::kJoystick, {0x10, 0x67, 0x0B, 0xB8, 0x07, 0x08, 0x0B, 0xB8});
    {
        // The stick lives as long as this block; leaving it is what unplugs it.
        test::VirtualStick stick("Test stick", 4);
        ASSERT_TRUE(stick.ok()) << SDL_GetError();
        // The virtual stick's 32767 arrives as 65535 on the 0 to 65535 scale used here, as the
        // roll bar shows below.
        stick.Set(0, 32767);  // full right
        stick.Set(2, 32767);  // throttle idle
        group().CheckBox6->setChecked(true);
        EXPECT_TRUE(tick().empty());  // found
        EXPECT_EQ(tick(), full_right);
        EXPECT_EQ(group().jstatus->text(), "Joystick ACTIVE");
        EXPECT_EQ(group().jrollbar->progress(), 65535);
    }
    // Pulled out: one missed reading is bridged, an older one is not sent.
    EXPECT_EQ(tick(), full_right);
    // The reading is now two intervals old, the last age that is still sent. The next tick makes
    // it three.
    EXPECT_EQ(tick(), full_right);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(tick().empty());
        EXPECT_EQ(group().jstatus->text(), "Joystick not answering");
    }
    // Unticking "Enabled" does not hide that the stick is gone.
    group().CheckBox6->setChecked(false);
    tick();
    EXPECT_EQ(group().jstatus->text(), "Joystick not answering");
    group().CheckBox6->setChecked(true);

    test::VirtualStick again("Test stick", 4);
    ASSERT_TRUE(again.ok()) << SDL_GetError();
    again.Set(2, 32767);
    // The stick that is back answers on the first tick, since the search is not repeated. Its roll
    // was not set and stands at the centre, 3000, so this cannot be the old reading.
    EXPECT_EQ(tick(),
              EncodeFrame(msg::kJoystick, {0x0B, 0xB8, 0x0B, 0xB8, 0x07, 0x08, 0x0B, 0xB8}));
    EXPECT_EQ(group().jstatus->text(), "Joystick ACTIVE");
    // sdl is a local object and is gone before the fixture's form, so the group must let go of it
    // here.
    group().SetSource(nullptr);
}

TEST_F(JoystickGroupTest, Timer3RunsWithTheMainWindowsTimersAtTheChosenRate) {
    form.LoadSettings(settings);
    EXPECT_EQ(group().Timer3->interval(), 100);  // 10 Hz unless chosen otherwise
    EXPECT_FALSE(group().Timer3->isActive());
    form.StartTimers();
    EXPECT_TRUE(group().Timer3->isActive());
    // The interval is 100 ms already, so index 2 comes last; that way each step has to change the
    // interval.
    const std::pair<int, int> rates[] = {{0, 500}, {1, 200}, {3, 50}, {2, 100}};
    for (auto [index, interval] : rates) {
        group().ComboBox5->setCurrentIndex(index);
        EXPECT_EQ(group().Timer3->interval(), interval);
    }
    form.StopTimers();
    EXPECT_FALSE(group().Timer3->isActive());
}

TEST_F(JoystickGroupTest, CalibrateShowsTheRawAxesAndTheirRanges) {
    group().SetSource(&sticks);
    sticks.names = {"Stick A", "Throttle Quadrant"};
    // One position for two names: the second stick appears in the device list but has no axes to
    // show.
    sticks.positions = {{100, 32768, 65535, 40000}};
    JoystickCalibration& window = group().calibration();
    EXPECT_TRUE(window.isHidden());
    // The click also makes the first reading, so the texts below are filled in without waiting for
    // the window's timer.
    group().Button8->click();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.timer->isActive());
    EXPECT_EQ(window.devices->text(), "#1: Stick A\n#2: Throttle Quadrant");
    EXPECT_EQ(window.values[0]->text(), "100");
    EXPECT_EQ(window.values[3]->text(), "40000");
    // The first axis goes up and the second goes down, so one moves its upper limit and the other
    // its lower.
    sticks.positions[0] = {65000, 1000, 65535, 40000};
    window.Refresh();
    EXPECT_EQ(window.limits[0]->text(), "100 .. 65000");
    EXPECT_EQ(window.limits[1]->text(), "1000 .. 32768");
    EXPECT_EQ(window.limits[2]->text(), "65535 .. 65535");

    // The ranges start again from the present position, not from nothing: 65000 is at once both
    // ends.
    window.ResetRanges();
    EXPECT_EQ(window.limits[0]->text(), "65000 .. 65000");
    sticks.positions.clear();  // pulled out
    sticks.names.clear();
    window.Refresh();
    EXPECT_EQ(window.values[0]->text(), "-");
    EXPECT_EQ(window.devices->text(), "No joystick is attached.");
    window.close();
    EXPECT_FALSE(window.timer->isActive());
}

}  // namespace
}  // namespace sky::console
