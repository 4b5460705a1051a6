// The SDL joystick layer against SDL's own virtual joysticks: no device
// needed, and they can be plugged in and pulled out at will.
#include "platform/sdl_joysticks.h"

#include <gtest/gtest.h>

#include "tests/support/virtual_stick.h"

namespace sky {
namespace {

using test::VirtualStick;

TEST(SdlJoysticks, VirtualSticksAreListedReadAndUnplugged) {
    SDL_version linked;
    SDL_GetVersion(&linked);
    // Named virtual joysticks came with SDL 2.24.
    ASSERT_GE(SDL_VERSIONNUM(linked.major, linked.minor, linked.patch), SDL_VERSIONNUM(2, 24, 0));
    SdlJoysticks sticks;
    TJoyPosition position;
    EXPECT_TRUE(sticks.Names().empty()) << sticks.error();  // starts SDL's joystick part
    EXPECT_FALSE(sticks.Read(0, position));

    VirtualStick full("Test stick", 4);
    ASSERT_TRUE(full.ok()) << SDL_GetError();
    full.Set(0, 32767);   // full right
    full.Set(1, -32768);  // full forward
    full.Set(2, 0);       // half throttle
    full.Set(3, -16384);  // some left rudder
    EXPECT_EQ(sticks.Names(), std::vector<std::string>{"Test stick"});
    ASSERT_TRUE(sticks.Read(0, position));
    EXPECT_EQ(position, (TJoyPosition{65535, 0, 32768, 16384}));

    // A second stick with only two axes: no throttle reads idle, no rudder centred.
    VirtualStick small("Small stick", 2);
    ASSERT_TRUE(small.ok()) << SDL_GetError();
    small.Set(0, -32768);
    EXPECT_EQ(sticks.Names(), (std::vector<std::string>{"Test stick", "Small stick"}));
    ASSERT_TRUE(sticks.Read(1, position));
    EXPECT_EQ(position, (TJoyPosition{0, 32768, 65535, 32768}));

    // Pulled out: the first number now belongs to the small stick.
    full.Unplug();
    EXPECT_EQ(sticks.Names(), std::vector<std::string>{"Small stick"});
    EXPECT_FALSE(sticks.Read(1, position));
    ASSERT_TRUE(sticks.Read(0, position));
    EXPECT_EQ(position.x, 0);

    // Plugged in again, it is read again.
    VirtualStick again("Test stick", 4);
    ASSERT_TRUE(again.ok()) << SDL_GetError();
    again.Set(0, 0);
    ASSERT_TRUE(sticks.Read(1, position));
    EXPECT_EQ(position.x, 32768);
}

}  // namespace
}  // namespace sky
