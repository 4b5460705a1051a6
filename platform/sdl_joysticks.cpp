#include "platform/sdl_joysticks.h"

#include "platform/sdl_subsystem.h"

namespace sky {
namespace {

uint16_t AxisValue(SDL_Joystick* joystick, int axis, uint16_t missing) {
    if (axis >= SDL_JoystickNumAxes(joystick)) return missing;
    return static_cast<uint16_t>(SDL_JoystickGetAxis(joystick, axis) + 32768);
}

}  // namespace

SdlJoysticks::~SdlJoysticks() {
    CloseJoystick();
    if (started_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

bool SdlJoysticks::Update() {
    if (failed_) return false;
    if (!started_) {
        if (!StartSdlSubsystem(SDL_INIT_JOYSTICK)) {
            failed_ = true;
            error_ = SDL_GetError();
            return false;
        }
        started_ = true;
        // The station polls; queued joystick events would only pile up.
        SDL_JoystickEventState(SDL_IGNORE);
    }
    SDL_JoystickUpdate();  // reads the sticks and notices devices coming and going
    return true;
}

void SdlJoysticks::CloseJoystick() {
    if (joystick_ != nullptr) SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    joystick_id_ = -1;
}

std::vector<std::string> SdlJoysticks::Names() {
    std::vector<std::string> names;
    if (!Update()) return names;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_JoystickNameForIndex(i);
        names.emplace_back(name != nullptr ? name : "Joystick " + std::to_string(i + 1));
    }
    return names;
}

bool SdlJoysticks::Read(int index, TJoyPosition& position) {
    if (!Update() || index < 0 || index >= SDL_NumJoysticks()) return false;
    // The stick numbered `index` may be another device than the one opened
    // before (unplugged, replaced): open the one that has the number now.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    if (joystick_ != nullptr && joystick_id_ != id) CloseJoystick();
    if (joystick_ == nullptr) {
        joystick_ = SDL_JoystickOpen(index);
        if (joystick_ == nullptr) return false;
        joystick_id_ = id;
        SDL_JoystickUpdate();  // its first state
    }
    if (!SDL_JoystickGetAttached(joystick_)) return false;
    position.x = AxisValue(joystick_, 0, 32768);
    position.y = AxisValue(joystick_, 1, 32768);
    position.z = AxisValue(joystick_, 2, 65535);
    position.r = AxisValue(joystick_, 3, 32768);
    return true;
}

}  // namespace sky
