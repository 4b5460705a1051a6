/*
 * Moves a simple aircraft over a flat plane whose origin is home, in metres north and east, and
 * converts to degrees for the report. Step advances the clock, expires stale simulator and
 * joystick data, lets the mission choose a target, then steers and integrates the motion.
 * UpdateReport rebuilds state_ from the model and the live overrides, so each change that must
 * show in the report ends with a call to it. While a simulator is active the model keeps flying
 * underneath, and its own position still drives the mission.
 */
#include "boardsim/flight_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/byte_io.h"

namespace sky::sim {
namespace {

// Holds for a degree of latitude; a degree of longitude is shorter by the cosine of the latitude,
// which the users of this value multiply in.
constexpr double kMetresPerDegree = 111320.0;
constexpr double kHomeLat = 55.751244;
constexpr double kHomeLon = 37.618423;
constexpr double kHomeAltitude = 150.0;
constexpr double kArriveRadius = 25.0;  // a waypoint closer than this is reached
constexpr double kLoiterRadius = 60.0;
// The joystick expires after the same silence as the simulator.
constexpr uint32_t kSimulatorTimeoutMs = 1000;

double Rad(double deg) { return deg * std::numbers::pi / 180.0; }
double Deg(double rad) { return rad * 180.0 / std::numbers::pi; }
// Gives the short way round for a heading error: 350 becomes -10, a slight left turn instead of
// almost a full circle to the right.
double Wrap180(double deg) { return std::remainder(deg, 360.0); }
double Wrap360(double deg) {
    // fmod keeps the sign of its input, so -90 stays negative here and is lifted to 270 below.
    double d = std::fmod(deg, 360.0);
    return d < 0 ? d + 360.0 : d;
}
// Moves value towards goal by at most step and lands on it without overshoot; step must not be
// negative.
double Approach(double value, double goal, double step) {
    return value + std::clamp(goal - value, -step, step);
}

}  // namespace

FlightModel::FlightModel()
    : home_lat_(kHomeLat), home_lon_(kHomeLon), settings_{54, 150, 100, 2200} {
    // Start airborne on the circle, heading clockwise round home.
    north_ = settings_.circle_radius_m;
    altitude_ = settings_.safe_altitude_m;
    // Due north of home, east is the tangent of a clockwise circle, so the first step needs no
    // sharp turn.
    heading_ = 90;
    speed_ = settings_.target_speed_kmh / 3.6;
    UpdateReport();
}

void FlightModel::SetMode(uint8_t mode) {
    if (mode > static_cast<uint8_t>(FlightMode::kAuto)) return;
    FlightMode next = static_cast<FlightMode>(mode);
    // Asking for AUTO while already in it changes nothing, so a repeated request does not restart
    // a running mission.
    if (next == FlightMode::kAuto && mode_ != FlightMode::kAuto) {
        // AUTO always starts the mission from its first line.
        mission_line_ = 0;
        line_kind_ = LineKind::kEnter;
        in_loop_.fill(false);
        // Relative mission lines build on the previous target; for the first line that is the
        // present position.
        target_ = {north_, east_, altitude_};
    }
    mode_ = next;
    UpdateReport();
}

// Moves the origin without moving the aircraft. The offsets must be worked out before home
// changes, and target_ shifts by the same amount so that a mission target stays over the same
// ground. With a simulator active the offset comes from its reported position, not from the
// model's.
void FlightModel::SetHomeHere() {
    const double north = sim_.active ? (state_.lat - home_lat_) * kMetresPerDegree : north_;
    const double east = sim_.active
                            ? (state_.lon - home_lon_) * kMetresPerDegree * std::cos(Rad(home_lat_))
                            : east_;
    home_lat_ = state_.lat;
    home_lon_ = state_.lon;
    target_.north -= north;
    target_.east -= east;
    north_ -= north;
    east_ -= east;
    UpdateReport();
}

void FlightModel::OnSimulatorData(uint8_t type, std::span<const uint8_t> p) {
    ByteReader r(p);
    if (type == 17 && p.size() >= 12) {
        r.Skip(6);  // angular rates
        sim_.roll = r.S16BE();
        sim_.pitch = r.S16BE();
        sim_.heading = r.S16BE();
    } else if (type == 18 && p.size() >= 12) {
        sim_.fix = r.U8();
        sim_.sats = r.U8();
        sim_.lat = r.S32BE();
        sim_.lon = r.S32BE();
        sim_.gps_altitude = r.S16BE();
    } else if (type == 19 && p.size() >= 8) {
        sim_.airspeed = r.S16BE();
        sim_.baro_altitude = r.S16BE();
    } else {
        // An unknown type or a short message leaves before the time stamp, so it does not keep the
        // simulator active.
        return;
    }
    sim_.active = true;
    // The three message types share one time stamp: while one of them keeps coming, the others'
    // last values stay in use.
    sim_.last_ms = clock_ms_;
    UpdateReport();
}

void FlightModel::OnJoystick(std::span<const uint8_t> p) {
    if (p.size() < 8) return;
    ByteReader r(p);
    // The wire value is centred on 3000, so 4200 becomes 1200 and 1800 becomes -1200.
    for (int16_t& channel : joystick_.channels) channel = static_cast<int16_t>(r.U16BE() - 3000);
    joystick_.active = true;
    joystick_.last_ms = clock_ms_;
    UpdateReport();
}

double FlightModel::DistanceToTarget() const {
    return std::hypot(target_.north - north_, target_.east - east_);
}

bool FlightModel::Loitering() const {
    return line_kind_ == LineKind::kDone || line_kind_ == LineKind::kDelay;
}

// Flies straight at the target while an AUTO line navigates or lands, and otherwise circles a
// centre: the target in AUTO, home in the other modes. The result may lie outside 0..360; Step
// wraps the error.
double FlightModel::DesiredHeading() const {
    // The lower bound of 30 m also keeps the division by radius below valid.
    double centre_n = 0, centre_e = 0, radius = std::max(30, settings_.circle_radius_m);
    if (mode_ == FlightMode::kAuto) {
        if (!Loitering() && line_kind_ != LineKind::kEnter) {
            return Deg(std::atan2(target_.east - east_, target_.north - north_));
        }
        centre_n = target_.north;
        centre_e = target_.east;
        radius = kLoiterRadius;
    } else if (mode_ == FlightMode::kReturn) {
        radius = kLoiterRadius;
    }
    const double dn = north_ - centre_n, de = east_ - centre_e;
    const double distance = std::hypot(dn, de);
    // This close to the centre the bearing from it means little, so the present heading is held.
    if (distance < 1) return heading_;
    // Tangent of a clockwise circle, turned inwards when outside it.
    const double bearing_out = Deg(std::atan2(de, dn));
    // With a radius of 60 m and a distance of 90 m the ratio is 0.5, which adds 30 degrees to the
    // tangent and bends the path inwards. Inside the circle the ratio is negative and bends it
    // outwards.
    return bearing_out + 90 + std::clamp((distance - radius) / radius, -1.0, 1.0) * 60;
}

double FlightModel::DesiredAltitude() const {
    if (mode_ == FlightMode::kAuto && line_kind_ != LineKind::kDone) return target_.altitude;
    return std::max(20, settings_.safe_altitude_m);
}

void FlightModel::Step(uint32_t dt_ms, const BoardStore& store) {
    settings_ = store.Flight();
    clock_ms_ += dt_ms;
    // Unsigned subtraction gives the right age even after the millisecond clock has wrapped round.
    if (sim_.active && clock_ms_ - sim_.last_ms > kSimulatorTimeoutMs) sim_.active = false;
    if (joystick_.active && clock_ms_ - joystick_.last_ms > kSimulatorTimeoutMs) {
        joystick_.active = false;
    }
    const double dt = dt_ms / 1000.0;
    const double cruise = std::max(5.0, settings_.target_speed_kmh / 3.6);

    // Runs before the steering so that a new target counts in this step. It may also disarm after
    // a landing, which is why armed_ is tested again below.
    if (armed_ && mode_ == FlightMode::kAuto) AdvanceMission(store);
    if (armed_) {
        const double error = Wrap180(DesiredHeading() - heading_);
        // Half the error per second, so the 20 degree limit applies from an error of 40 degrees
        // upwards.
        turn_rate_ = std::clamp(error * 0.5, -20.0, 20.0);
        speed_ = Approach(speed_, cruise, 2 * dt);
        climb_ = std::clamp((DesiredAltitude() - altitude_) * 0.3, -3.0, 3.0);
    } else {
        // Motors off: it comes down and rolls to a stop.
        turn_rate_ = 0;
        climb_ = altitude_ > 0 ? -4.0 : 0.0;
        speed_ =
            altitude_ > 0 ? Approach(speed_, cruise * 0.6, 2 * dt) : Approach(speed_, 0, 4 * dt);
    }
    heading_ = Wrap360(heading_ + turn_rate_ * dt);
    altitude_ = std::max(0.0, altitude_ + climb_ * dt);
    north_ += speed_ * std::cos(Rad(heading_)) * dt;
    east_ += speed_ * std::sin(Rad(heading_)) * dt;
    // Bank of a balanced turn, from speed times turn rate over gravity: 15 m/s at 20 degrees per
    // second gives about 28 degrees.
    const double bank = armed_ ? Deg(std::atan(speed_ * Rad(turn_rate_) / 9.81)) : 0.0;
    roll_ = Approach(roll_, bank, 30 * dt);
    const double throttle = armed_ ? std::clamp(0.45 + climb_ / 6, 0.1, 1.0) : 0.0;
    const double current = armed_ ? 1.5 + 18 * throttle : 0.3;
    // Amperes times seconds divided by 3.6 are milliampere-hours: 3.6 A for one second uses 1 mAh.
    mah_ += current * dt / 3.6;
    state_.throttle = throttle;
    state_.current = current;
    UpdateReport();
}

void FlightModel::AdvanceMission(const BoardStore& store) {
    // A bounded number of line changes per step: lines that need no flying
    // (repeats, take-off) follow each other at once, but a mission that only
    // jumps round cannot hold the board.
    for (int steps = 0; steps < 16; ++steps) {
        switch (line_kind_) {
            case LineKind::kEnter:
                EnterLine(store.Mission(mission_line_));
                break;
            case LineKind::kNavigate:
                if (DistanceToTarget() >= kArriveRadius) return;
                NextLine(mission_line_ + 1);
                break;
            case LineKind::kDelay:
                if (clock_ms_ < delay_until_ms_) return;
                NextLine(mission_line_ + 1);
                break;
            case LineKind::kLand:
                // Touchdown needs both nearness and low height; passing over the spot too high
                // keeps the line active.
                if (DistanceToTarget() >= kArriveRadius || altitude_ > 0.5) return;
                armed_ = false;
                line_kind_ = LineKind::kDone;
                return;
            case LineKind::kDone:
                return;
        }
    }
}

// Takes an int so that one past the last slot can be recognised before the value is narrowed to a
// byte; that ends the mission.
void FlightModel::NextLine(int line) {
    if (line >= kMissionSlots) {
        line_kind_ = LineKind::kDone;
        return;
    }
    mission_line_ = static_cast<uint8_t>(line);
    line_kind_ = LineKind::kEnter;
}

void FlightModel::EnterLine(const MissionLine& line) {
    const double metres_per_lon = kMetresPerDegree * std::cos(Rad(home_lat_));
    auto absolute = [&](int32_t lat, int32_t lon, double altitude) {
        target_ = {(lat * 1e-7 - home_lat_) * kMetresPerDegree,
                   (lon * 1e-7 - home_lon_) * metres_per_lon, altitude};
    };
    auto polar = [&](double north, double east, double bearing_deg, double distance) {
        return Target{north + distance * std::cos(Rad(bearing_deg)),
                      east + distance * std::sin(Rad(bearing_deg)), 0};
    };
    // Navigating is the default; lines that land, wait or jump replace it below.
    line_kind_ = LineKind::kNavigate;
    const Target previous = target_;
    switch (line.command) {
        case 0:
            absolute(line.p1, line.p2, line.p3);
            break;
        case 1:
            // p1 is a bearing in hundredths of a degree and p2 a distance in metres from home:
            // 9000 and 500 give a point 500 m east.
            target_ = polar(0, 0, line.p1 * 0.01, line.p2);
            target_.altitude = line.p3;
            break;
        case 2:
            target_ = {double(line.p1), double(line.p2), double(line.p3)};
            break;
        case 3:
            // Measured from the previous target, not from the aircraft, so turning off up to 25 m
            // early does not shift the rest of the route.
            target_ = polar(previous.north, previous.east, line.p1 * 0.01, line.p2);
            target_.altitude = previous.altitude + line.p3;
            break;
        case 4:
            target_ = {previous.north + line.p1, previous.east + line.p2,
                       previous.altitude + line.p3};
            break;
        case 5:
            // The target lies at the present position, so the line counts as reached at once and
            // the mission does not wait for the climb.
            target_ = {north_, east_, double(std::max(20, settings_.safe_altitude_m))};
            break;
        case 6:
            target_ = {0, 0, 0};
            line_kind_ = LineKind::kLand;
            break;
        case 7:
            absolute(line.p1, line.p2, 0);
            line_kind_ = LineKind::kLand;
            break;
        case 30:
            // p3 counts tenths of a second: 50 waits 5000 ms, and a negative value does not wait.
            delay_until_ms_ =
                clock_ms_ + static_cast<uint32_t>(std::max<int16_t>(line.p3, 0)) * 100;
            target_ = {north_, east_, altitude_};
            line_kind_ = LineKind::kDelay;
            break;
        case 31: {
            const int i = mission_line_;
            // With p3 at 3 the first visit stores 3 and jumps, the next two count down to 1 and
            // jump, and the fourth goes on: three jumps. A count of 0 still jumps once. Clearing
            // the flag at the end lets an outer loop start this one afresh.
            if (!in_loop_[i]) {
                in_loop_[i] = true;
                loop_count_[i] = static_cast<uint8_t>(line.p3);
                NextLine(line.jump_line);
            } else if (loop_count_[i] <= 1) {
                in_loop_[i] = false;
                NextLine(i + 1);
            } else {
                --loop_count_[i];
                NextLine(line.jump_line);
            }
            break;
        }
        case 254:  // repeat the mission
            in_loop_.fill(false);
            NextLine(0);
            break;
        default:
            if (line.command >= 252) {
                target_ = {0, 0, double(std::max(20, settings_.safe_altitude_m))};
                line_kind_ = LineKind::kDone;  // return home and circle there
            } else {
                NextLine(mission_line_ + 1);  // a command this board does not fly
            }
            break;
    }
}

void FlightModel::UpdateReport() {
    FlightState& s = state_;
    const double t = clock_ms_ / 1000.0;
    const double metres_per_lon = kMetresPerDegree * std::cos(Rad(home_lat_));
    s.armed = armed_;
    s.mode = static_cast<uint8_t>(mode_);
    s.mission_line = mission_line_;
    s.home_lat = home_lat_;
    s.home_lon = home_lon_;
    s.home_altitude = kHomeAltitude;
    const bool auto_mode = mode_ == FlightMode::kAuto;
    s.target_lat = home_lat_ + (auto_mode ? target_.north / kMetresPerDegree : 0);
    s.target_lon = home_lon_ + (auto_mode ? target_.east / metres_per_lon : 0);
    s.simulated = sim_.active;
    s.sticks.reset();
    if (joystick_.active) s.sticks = joystick_.channels;
    if (sim_.active) {
        s.roll = sim_.roll / 10.0;
        s.pitch = sim_.pitch / 10.0;
        s.heading = Wrap360(sim_.heading / 10.0);
        s.lat = sim_.lat * 1e-7;
        s.lon = sim_.lon * 1e-7;
        // The simulator's height is taken as above sea level and the report is above home: 250
        // becomes 100.
        s.altitude = sim_.baro_altitude - kHomeAltitude;
        s.airspeed = sim_.airspeed / 3.6;
        s.ground_speed = s.airspeed;
        s.fix = sim_.fix;
        s.sats = sim_.sats;
    } else {
        s.roll = roll_;
        s.pitch = armed_ ? Deg(std::atan2(climb_, std::max(speed_, 1.0))) + 3 : 0.0;
        s.heading = heading_;
        s.lat = home_lat_ + north_ / kMetresPerDegree;
        s.lon = home_lon_ + east_ / metres_per_lon;
        s.altitude = altitude_;
        s.ground_speed = speed_;
        // A light south-westerly wind.
        s.airspeed = speed_ > 0 ? std::max(0.0, speed_ - 2 * std::cos(Rad(heading_ - 225))) : 0;
        s.fix = 3;
        s.sats = static_cast<uint8_t>(9 + (clock_ms_ / 15000) % 3);
    }
    // The cap at 20 keeps the result at 1 or more, where a higher count could wrap the byte; 10
    // satellites give 11.
    s.hdop = static_cast<uint8_t>(21 - std::min<int>(s.sats, 20));
    s.climb = climb_;
    s.turn_rate = turn_rate_;
    s.mah = mah_;
    const double capacity = std::max(100, settings_.battery_mah);
    const double used = std::clamp(mah_ / capacity, 0.0, 1.0);
    // Falls with charge used and with load: half the capacity gone at 10 A gives 12.6 - 1.05 -
    // 0.15 = 11.4 V.
    s.vbat1 = std::max(9.9, 12.6 - 2.1 * used - 0.015 * s.current);
    s.vbat2 = 5.0 + 0.05 * std::sin(t / 7);
    // Uses the model's own position, even while a simulator supplies the reported one.
    const double distance = std::hypot(north_, east_);
    s.rssi =
        std::clamp(static_cast<int>(100 - distance / 25 - 3 * (1 + std::sin(t / 3.1)) / 2), 0, 100);
    s.temperature = static_cast<int>(std::lround(21 + 2 * std::sin(t / 60)));
}

}  // namespace sky::sim
