/*
 * Turns a FlightState into message payloads: values are scaled to integers, limited or rounded,
 * and appended field by field to the caller's buffer. The order and width of the writes are the
 * layout itself, so neither can change without the station's decoder. Signed values are cast to
 * unsigned and travel as two's complement. Nothing is kept between calls.
 */
#include "boardsim/telemetry_encode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "link/message_types.h"

namespace sky::sim {
namespace {

// Limits while still a double, because converting an out-of-range double to int16_t is undefined;
// limit must therefore not exceed 32767. The fraction is cut, not rounded: -123.7 becomes -123.
int16_t Clamp16(double v, double limit) {
    return static_cast<int16_t>(std::clamp(v, -limit, limit));
}

// Channels travel as 3000 plus a value of -1200..1200.
void PutChannels(const std::array<int16_t, 8>& values, PayloadBuffer& out) {
    // -1200 goes out as 1800, 0 as 3000 and 1200 as 4200.
    for (int16_t v : values) out.w().U16BE(static_cast<uint16_t>(3000 + v));
}

std::array<int16_t, 8> RadioInputs(const FlightState& s) {
    std::array<int16_t, 8> in = {Clamp16(s.roll * 10, 1200),
                                 Clamp16(-s.pitch * 10, 1200),
                                 Clamp16(-1200 + 2400 * s.throttle, 1200),
                                 Clamp16(s.turn_rate * 20, 1200),
                                 static_cast<int16_t>(-1000 + 300 * s.mode),
                                 0,
                                 0,
                                 0};
    // The station's joystick replaces the transmitter's sticks.
    if (s.sticks) {
        // Channels beyond the end of sticks keep the values set above.
        for (size_t k = 0; k < s.sticks->size(); ++k) in[k] = Clamp16((*s.sticks)[k], 1200);
    }
    return in;
}

// Aileron, elevator, throttle and rudder. With a simulator in the loop they
// hold a gentle right-hand bank and a slightly raised nose.
std::array<int16_t, 8> ServoOutputs(const FlightState& s) {
    const int16_t throttle = Clamp16(-1200 + 2400 * s.throttle, 1200);
    if (s.simulated) {
        // Both surfaces follow the distance from a target attitude, 20 degrees of roll and 3 of
        // pitch: level wings give 400, which shrinks to 0 as the roll reaches 20.
        return {Clamp16((20 - s.roll) * 20, 1200),
                Clamp16((s.pitch - 3) * 20, 1200),
                600,
                0,
                0,
                0,
                0,
                0};
    }
    return {Clamp16(s.roll * 12, 1200),
            Clamp16(-s.pitch * 15, 1200),
            throttle,
            Clamp16(s.turn_rate * 15, 1200),
            0,
            0,
            0,
            0};
}

// Even 180 degrees, 1800000000, fits in 32 bits.
int32_t E7(double degrees) { return static_cast<int32_t>(std::lround(degrees * 1e7)); }

}  // namespace

void EncodeTelemetry(uint8_t type, const FlightState& s, PayloadBuffer& out) {
    ByteWriter& w = out.w();
    switch (type) {
        case msg::kArmState:
            w.U8(s.armed ? 1 : 0);
            break;
        case msg::kRadioInputs:
            PutChannels(RadioInputs(s), out);
            break;
        case msg::kServoOutputs:
            PutChannels(ServoOutputs(s), out);
            break;
        case msg::kAttitude:
            // Angles go out in tenths of a degree: a roll of -12.5 becomes -125, sent as 0xFF83.
            w.U16BE(static_cast<uint16_t>(Clamp16(s.roll * 10, 1800)));
            w.U16BE(static_cast<uint16_t>(Clamp16(s.pitch * 10, 900)));
            // The remainder is taken after rounding, so 359.97 rounds to 3600 and goes out as 0
            // rather than as an angle outside the range.
            w.U16BE(static_cast<uint16_t>(std::lround(s.heading * 10) % 3600));
            w.U16BE(0);
            break;
        case msg::kNavigation:
            w.U16BE(static_cast<uint16_t>(std::lround(s.ground_speed * 3.6)));
            // Height above home plus home's own height, in tenths here but in whole units in the
            // GPS message.
            w.U32BE(static_cast<uint32_t>(std::lround((s.home_altitude + s.altitude) * 10)));
            w.U8(static_cast<uint8_t>(s.temperature));
            w.U16BE(static_cast<uint16_t>(std::lround(s.airspeed * 3.6)));
            w.U8(s.mode);
            w.U8(s.mission_line);
            break;
        case msg::kGps:
            w.U8(s.fix);
            w.U8(s.sats);
            w.U8(s.hdop);
            w.U32BE(static_cast<uint32_t>(E7(s.lat)));
            w.U32BE(static_cast<uint32_t>(E7(s.lon)));
            w.U16BE(static_cast<uint16_t>(std::lround(s.home_altitude + s.altitude)));
            break;
        case msg::kPower:
            w.U16BE(static_cast<uint16_t>(std::lround(s.vbat1 * 10)));
            w.U16BE(static_cast<uint16_t>(std::lround(s.current * 10)));
            // The cap keeps the field from overflowing, and positive even when read as a signed
            // number.
            w.U16BE(static_cast<uint16_t>(std::min(32767.0, s.mah)));
            w.U16BE(static_cast<uint16_t>(std::lround(s.vbat2 * 10)));
            w.U16BE(static_cast<uint16_t>(s.rssi));
            break;
        // A type not listed leaves the buffer as it was.
        default:
            break;
    }
}

void EncodePositionBlock(uint8_t block_id, double lat, double lon, PayloadBuffer& out) {
    out.w().U8(block_id);
    out.w().U32BE(static_cast<uint32_t>(E7(lat)));
    out.w().U32BE(static_cast<uint32_t>(E7(lon)));
}

void EncodeRawSensors(const FlightState& s, uint32_t clock_ms, PayloadBuffer& out) {
    // Gyroscope at 14.375 counts per degree per second, accelerometer at 256
    // counts per g, magnetometer pointing north at about 400 counts; a small
    // tremor keeps the noise indicators alive.
    const double t = clock_ms / 1000.0;
    // Derived from the board's clock alone, so the same clock and state give the same bytes.
    const double jitter = 3 * std::sin(t * 37);
    const double roll = s.roll * std::numbers::pi / 180, pitch = s.pitch * std::numbers::pi / 180;
    const double heading = s.heading * std::numbers::pi / 180;
    // Gravity is split over the axes by roll and pitch: level flight puts 256 on the third
    // accelerometer value, and a 30 degree roll moves about 128 to the second and leaves about 222
    // on the third, tremor aside.
    const int16_t values[9] = {
        Clamp16(jitter, 32767),
        Clamp16(-jitter, 32767),
        Clamp16(s.turn_rate * 14.375 + jitter, 32767),
        Clamp16(-256 * std::sin(pitch) + jitter, 32767),
        Clamp16(256 * std::sin(roll) * std::cos(pitch) - jitter, 32767),
        Clamp16(256 * std::cos(roll) * std::cos(pitch) + jitter, 32767),
        Clamp16(400 * std::cos(heading), 32767),
        Clamp16(-400 * std::sin(heading), 32767),
        Clamp16(-300 + jitter, 32767),
    };
    out.w().U8(100);
    for (int16_t v : values) out.w().U16BE(static_cast<uint16_t>(v));
}

void EncodeDebugValues(const FlightState& s, uint32_t clock_ms, PayloadBuffer& out) {
    const float values[] = {static_cast<float>(clock_ms / 1000.0), static_cast<float>(s.altitude),
                            static_cast<float>(s.climb), static_cast<float>(s.turn_rate),
                            static_cast<float>(s.throttle)};
    // The leading count comes from the array, so it stays right when a value is added. The floats
    // go out low byte first, unlike the big-endian integers elsewhere.
    out.w().U8(static_cast<uint8_t>(std::size(values)));
    for (float v : values) out.w().F32LE(v);
}

void EncodeSimulatorInputs(const FlightState& s, PayloadBuffer& out) {
    // Flaps, gear and brakes in tenths: flaps down low, gear down below 30 m.
    out.w().U16BE(static_cast<uint16_t>(s.altitude < 50 ? 5 : 0));
    out.w().U16BE(static_cast<uint16_t>(s.altitude < 30 ? 10 : 0));
    out.w().U16BE(0);
}

}  // namespace sky::sim
