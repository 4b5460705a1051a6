#pragma once
// The joystick standing in for the radio: the axes shaped by the expo curve,
// trims and reverses, shown on four bars and sent to the board as radio
// channel values (message 16).

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "link/packet_builder.h"
#include "platform/joystick_source.h"

namespace sky::console {

namespace joystick {
constexpr const char* kNoJoysticks = "No Joysticks";
constexpr const char* kDetected = "Joystick detected";
constexpr const char* kActive = "Joystick ACTIVE";
constexpr const char* kNotAnswering = "Joystick not answering";
constexpr int kTrimRange = 3000;  // the trim sliders run -3000..3000
}  // namespace joystick

// The exponential stick curve: x in -0.99..0.99, e the strength in percent
// (0..99); 0 maps to 0 and the ends stay near +-1 while the middle flattens.
double ExpoCurve(double x, double e);

// The choices of the "Joystick Control" group.
struct TJoystickSettings {
    int expo_index = 0;  // 0 "lin", 1..9 for 10%..90%
    bool roll_reverse = false, pitch_reverse = false, yaw_reverse = false;
    bool throttle_reverse = false;
    int roll_trim = 0, pitch_trim = 0, yaw_trim = 0;
};

// One shaped position: the bar values (0..65535 once clamped) and the
// channel values for the board (about 1800..4200).
struct TJoystickFrame {
    int32_t roll_bar = 0, pitch_bar = 0, yaw_bar = 0, throttle_bar = 0;
    int32_t roll = 0, pitch = 0, throttle = 0, yaw = 0;
    bool operator==(const TJoystickFrame&) const = default;
};

TJoystickFrame ShapeJoystick(const TJoyPosition& position, const TJoystickSettings& settings);

// Message 16: roll, pitch, throttle, yaw.
void SendJoystick(TPacketBuilder& builder, const TJoystickFrame& frame);

// The poll interval of an update-rate item (2, 5, 10, 20 Hz).
std::optional<int> JoystickPollInterval(int rate_index);

struct TJoystickTick {
    std::optional<std::string> status;    // the new status text, if it changes
    std::optional<TJoystickFrame> frame;  // what the bars show now
    bool sent = false;
};

// What one poll works with besides the stick: the group's choices, the link
// and the station's clock.
struct TJoystickPoll {
    int joystick_index = 0;  // 0 "#1", 1 "#2"
    TJoystickSettings settings;
    bool enabled = false;    // "Enabled": send to the board
    bool connected = false;  // the port is open
    int64_t now_ms = 0;
    int interval_ms = 200;  // the poll interval
};

// The poll: waits for a first joystick, then reads the chosen one on every
// tick. One failed read is bridged by the reading before it; a reading older
// than two poll intervals (the stick unplugged, its driver stuck) is neither
// shown nor sent, and the status says so until the stick answers again.
class TJoystickPoller {
public:
    static constexpr int kFreshIntervals = 2;

    TJoystickTick Tick(JoystickSource& source, const TJoystickPoll& poll, TPacketBuilder& builder);
    bool joystick_found() const { return joystick_found_; }

private:
    bool Fresh(const TJoystickPoll& poll) const;

    bool joystick_found_ = false;
    TJoyPosition last_;
    std::optional<int64_t> last_read_ms_;  // when last_ was read
    int last_index_ = -1;                  // the stick last_ came from
};

// The smallest and largest value each raw axis has shown, for calibrating.
struct TAxisRanges {
    std::array<uint16_t, 4> low{65535, 65535, 65535, 65535};
    std::array<uint16_t, 4> high{0, 0, 0, 0};
    bool seen = false;
    void Add(const TJoyPosition& position);
};

}  // namespace sky::console
