#pragma once
// The board's idea of its flight: armed, it circles its home at the safe
// altitude, returns home, or flies the stored mission in AUTO; disarmed it
// comes down and sits at home. A simulator in the loop (messages 17, 18 and
// 19) overrides attitude and position while its data keeps coming; the
// station's joystick (message 16) stands in for the first four radio
// channels in the same way.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "boardsim/board_store.h"

namespace sky::sim {

// Flight modes as the station numbers them.
enum class FlightMode : uint8_t { kManual, kAcro, kStable, kAltHold, kPosHold, kReturn, kAuto };

// What the board reports, in plain units.
struct FlightState {
    bool armed = false;
    uint8_t mode = 0;
    uint8_t mission_line = 0;
    double lat = 0, lon = 0;  // degrees
    double home_lat = 0, home_lon = 0;
    double target_lat = 0, target_lon = 0;
    double altitude = 0;                      // metres above home
    double home_altitude = 0;                 // metres above sea level
    bool simulated = false;                   // attitude and position come from a simulator
    double roll = 0, pitch = 0, heading = 0;  // degrees, heading 0..360
    double ground_speed = 0;                  // m/s
    double airspeed = 0;                      // m/s
    double climb = 0;                         // m/s
    double turn_rate = 0;                     // degrees per second
    double throttle = 0;                      // 0..1
    double vbat1 = 0, vbat2 = 0, current = 0, mah = 0;
    // Radio channels 1-4 (-1200..1200) from the station's joystick, while it sends.
    std::optional<std::array<int16_t, 4>> sticks;
    int rssi = 0;
    uint8_t fix = 0, sats = 0, hdop = 0;
    int temperature = 0;
};

class FlightModel {
public:
    FlightModel();

    // Moves the flight on by dt milliseconds.
    void Step(uint32_t dt_ms, const BoardStore& store);

    void SetArmed(bool armed) { armed_ = armed; }
    void SetMode(uint8_t mode);
    // Home becomes the present position (the station's "HOM").
    void SetHomeHere();
    // Messages 17, 18 and 19 of a simulator in the loop.
    void OnSimulatorData(uint8_t type, std::span<const uint8_t> p);
    bool simulator_active() const { return sim_.active; }
    // Message 16: roll, pitch, throttle and yaw channels from the station's joystick.
    void OnJoystick(std::span<const uint8_t> p);

    const FlightState& state() const { return state_; }
    uint32_t clock_ms() const { return clock_ms_; }

private:
    struct SimulatorData {
        bool active = false;
        uint32_t last_ms = 0;
        int16_t roll = 0, pitch = 0, heading = 0;  // tenths of a degree
        uint8_t fix = 0, sats = 0;
        int32_t lat = 0, lon = 0;  // degrees x 1e7
        int16_t gps_altitude = 0, baro_altitude = 0, airspeed = 0;
    };
    struct JoystickData {
        bool active = false;
        uint32_t last_ms = 0;
        std::array<int16_t, 4> channels{};
    };
    struct Target {
        double north = 0, east = 0, altitude = 0;
    };

    enum class LineKind { kEnter, kNavigate, kDelay, kLand, kDone };

    double DesiredHeading() const;
    double DesiredAltitude() const;
    bool Loitering() const;
    double DistanceToTarget() const;
    void AdvanceMission(const BoardStore& store);
    void EnterLine(const MissionLine& line);
    void NextLine(int line);
    void UpdateReport();

    uint32_t clock_ms_ = 0;
    bool armed_ = true;
    FlightMode mode_ = FlightMode::kPosHold;
    double home_lat_, home_lon_;
    double north_ = 0, east_ = 0, altitude_ = 0;  // metres from home
    double heading_ = 0, speed_ = 0, climb_ = 0, turn_rate_ = 0, roll_ = 0;
    double mah_ = 0;
    FlightSettings settings_;
    uint8_t mission_line_ = 0;
    LineKind line_kind_ = LineKind::kEnter;
    std::array<bool, kMissionSlots> in_loop_{};
    std::array<uint8_t, kMissionSlots> loop_count_{};
    uint32_t delay_until_ms_ = 0;
    Target target_;
    SimulatorData sim_;
    JoystickData joystick_;
    FlightState state_;
};

}  // namespace sky::sim
