#pragma once
// The PC's joysticks through SDL2's joystick API. The device list is looked
// at on every call, so sticks can be plugged in and pulled out while the
// station runs. Axes 0..3 are X, Y, Z (throttle) and R (rudder), moved from
// SDL's -32768..32767 to 0..65535; an axis the stick lacks reads centred,
// except the throttle, which reads idle.

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/joystick_source.h"

namespace sky {

class SdlJoysticks : public JoystickSource {
public:
    SdlJoysticks() = default;
    ~SdlJoysticks() override;
    SdlJoysticks(const SdlJoysticks&) = delete;
    SdlJoysticks& operator=(const SdlJoysticks&) = delete;

    std::vector<std::string> Names() override;
    bool Read(int index, TJoyPosition& position) override;

    // SDL's reason when its joystick part could not be started.
    const std::string& error() const { return error_; }

private:
    // Starts SDL's joystick part once and brings its device list up to date.
    bool Update();
    void CloseJoystick();

    bool started_ = false;
    bool failed_ = false;
    std::string error_;
    SDL_Joystick* joystick_ = nullptr;  // the one last read
    SDL_JoystickID joystick_id_ = -1;
};

}  // namespace sky
