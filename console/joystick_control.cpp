/*
 * Turns raw stick positions into channel values and, when allowed, into a packet for the board.
 * TJoystickPoller::Tick waits for a stick, reads it, checks that the reading is fresh, shapes it
 * with ShapeJoystick and passes the frame to SendJoystick only while control is enabled and the
 * link is connected. The last good reading survives a failed read for a limited time.
 */
#include "console/joystick_control.h"

#include <algorithm>
#include <cmath>

#include "link/message_types.h"

namespace sky::console {
namespace {

constexpr int32_t kFull = 65535;
constexpr int32_t kCentre = 32768;

int32_t Reversed(int32_t value, bool reverse) { return reverse ? kFull - value : value; }

// One of roll, pitch and yaw: the stick normalised to about -1..1 (single
// precision, as the channel values are computed), then with expo the curve
// and the trim, which spans +-0.2 over the slider.
struct ShapedAxis {
    int32_t bar;
    int32_t channel;
};

ShapedAxis ShapeAxis(int32_t raw, int expo, int trim) {
    // A raw 0 gives -1 and channel 1800, the centre 32768 gives 0 and 3000, and 65535 gives just
    // under 1 and, after truncation, 4199.
    float n = static_cast<float>(raw - kCentre) / 32768.0f;
    int32_t bar = raw;
    if (expo != 0) {
        // A trim of 3000 takes off 0.2, which is 240 channel units.
        n = static_cast<float>(ExpoCurve(n, expo)) - static_cast<float>(trim) / 15000.0f;
        bar = static_cast<int32_t>(n * 32768.0f + 32768.0f);
    }
    return {bar, static_cast<int32_t>(n * 1200.0f + 3000.0f)};
}

}  // namespace

double ExpoCurve(double x, double e) {
    x = std::clamp(x, -0.99, 0.99);
    e = std::clamp(e, 0.0, 99.0);
    // At e = 50 the base is 10, so x = 0.5 gives (3.162 - 1) / 9 = 0.24: flat near the centre,
    // steep at the ends. The base stays at or above 10^0.25, about 1.78, so b - 1 cannot be zero.
    const double b = std::clamp(std::pow(10.0, 0.25 * std::pow(2.0, 0.04 * e)), 0.0, 5000.0);
    if (x >= 0) return (std::pow(b, x) - 1) / (b - 1);
    return -(std::pow(b, -x) - 1) / (b - 1);
}

TJoystickFrame ShapeJoystick(const TJoyPosition& p, const TJoystickSettings& s) {
    const int expo = std::max(s.expo_index, 0) * 10;
    const ShapedAxis roll = ShapeAxis(Reversed(p.x, s.roll_reverse), expo, s.roll_trim);
    const ShapedAxis pitch = ShapeAxis(Reversed(p.y, s.pitch_reverse), expo, s.pitch_trim);
    const ShapedAxis yaw = ShapeAxis(Reversed(p.r, s.yaw_reverse), expo, s.yaw_trim);
    // The throttle axis reads 65535 at idle; it gets neither curve nor trim.
    const int32_t throttle = Reversed(kFull - p.z, s.throttle_reverse);

    TJoystickFrame f;
    f.roll_bar = roll.bar;
    f.pitch_bar = pitch.bar;
    f.yaw_bar = yaw.bar;
    f.throttle_bar = throttle;
    f.roll = roll.channel;
    f.pitch = pitch.channel;
    f.yaw = yaw.channel;
    f.throttle = static_cast<int32_t>((throttle - kCentre) * 0.03662109375 + 3000);  // 1200/32768
    return f;
}

void SendJoystick(TPacketBuilder& builder, const TJoystickFrame& f) {
    builder.BeginPacket();
    builder.PutByte(msg::kJoystick);
    // The order in the packet puts throttle before yaw.
    for (int32_t channel : {f.roll, f.pitch, f.throttle, f.yaw}) {
        builder.PutWord(static_cast<uint16_t>(channel));
    }
    builder.SendPacket();
}

std::optional<int> JoystickPollInterval(int rate_index) {
    static constexpr int kIntervals[] = {500, 200, 100, 50};
    if (rate_index < 0 || rate_index >= static_cast<int>(std::size(kIntervals))) return {};
    return kIntervals[rate_index];
}

TJoystickTick TJoystickPoller::Tick(JoystickSource& source, const TJoystickPoll& poll,
                                    TPacketBuilder& builder) {
    TJoystickTick tick;
    // The tick that first finds a stick only records it; reading begins on the next one, and the
    // names are not asked for again.
    if (!joystick_found_) {
        if (source.Names().empty()) {
            tick.status = joystick::kNoJoysticks;
        } else {
            joystick_found_ = true;
        }
        return tick;
    }
    const int index = std::max(poll.joystick_index, 0);
    TJoyPosition position;
    if (source.Read(index, position)) {
        last_ = position;
        last_read_ms_ = poll.now_ms;
        last_index_ = index;
    }
    // Channel values no stick produced would fly the aircraft: without a
    // fresh reading nothing goes to the board.
    if (!Fresh(poll)) {
        tick.status = joystick::kNotAnswering;
        return tick;
    }
    const TJoystickFrame frame = ShapeJoystick(last_, poll.settings);
    // The frame is filled in even when control is off, so the caller has the shaped position
    // although nothing is sent.
    tick.frame = frame;
    if (!poll.enabled) {
        tick.status = joystick::kDetected;
        return tick;
    }
    tick.status = joystick::kActive;
    if (poll.connected) {
        SendJoystick(builder, frame);
        tick.sent = true;
    }
    return tick;
}

bool TJoystickPoller::Fresh(const TJoystickPoll& poll) const {
    // A reading from another stick does not count, so after a switch of joystick nothing is sent
    // until the new one has answered.
    if (!last_read_ms_ || last_index_ != std::max(poll.joystick_index, 0)) return false;
    const int64_t limit = int64_t{kFreshIntervals} * std::max(poll.interval_ms, 1);
    return poll.now_ms - *last_read_ms_ <= limit;
}

void TAxisRanges::Add(const TJoyPosition& p) {
    const std::array<uint16_t, 4> values{p.x, p.y, p.z, p.r};
    for (size_t k = 0; k < values.size(); ++k) {
        low[k] = std::min(low[k], values[k]);
        high[k] = std::max(high[k], values[k]);
    }
    seen = true;
}

}  // namespace sky::console
