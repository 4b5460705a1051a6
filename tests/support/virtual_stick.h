#pragma once
// One of SDL's virtual joysticks: no device needed, and it can be plugged in
// and pulled out at will. SDL's joystick part must be started first.

#include <SDL.h>

namespace sky::test {

class VirtualStick {
public:
    VirtualStick(const char* name, int axes) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = static_cast<Uint16>(axes);
        desc.name = name;
        index_ = SDL_JoystickAttachVirtualEx(&desc);
        if (index_ >= 0) handle_ = SDL_JoystickOpen(index_);
    }
    ~VirtualStick() {
        if (handle_ != nullptr) Unplug();
    }
    VirtualStick(const VirtualStick&) = delete;
    VirtualStick& operator=(const VirtualStick&) = delete;

    bool ok() const { return handle_ != nullptr; }
    void Set(int axis, Sint16 value) { SDL_JoystickSetVirtualAxis(handle_, axis, value); }
    void Unplug() {
        const SDL_JoystickID id = SDL_JoystickInstanceID(handle_);
        SDL_JoystickClose(handle_);
        handle_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        }
    }

private:
    int index_ = -1;
    SDL_Joystick* handle_ = nullptr;
};

}  // namespace sky::test
