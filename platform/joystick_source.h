#pragma once
// Where the joystick's position comes from: the system's joystick driver in
// the program, a scripted stick in tests.

#include <cstdint>
#include <string>
#include <vector>

namespace sky {

// The four axes the station uses, each 0..65535 with the centre at 32768.
struct TJoyPosition {
    uint16_t x = 0;  // roll
    uint16_t y = 0;  // pitch
    uint16_t z = 0;  // throttle, 65535 at idle
    uint16_t r = 0;  // rudder (yaw)
    bool operator==(const TJoyPosition&) const = default;
};

class JoystickSource {
public:
    virtual ~JoystickSource() = default;
    // The joysticks attached now, by name, in the order they are numbered.
    virtual std::vector<std::string> Names() = 0;
    // The position of joystick `index` (0 or 1); false when it cannot be read.
    virtual bool Read(int index, TJoyPosition& position) = 0;
};

}  // namespace sky
