#include "mission/mission_walk.h"

#include <algorithm>
#include <cmath>

namespace sky::console {
namespace {

using namespace mission;

// The board's one repeat state, shared by all repeat lines. The path walk
// counts in 16 bits, the altitude walk in 8, as the board does.
template <typename Counter>
class RepeatState {
public:
    // The index of the line that follows repeat line i.
    size_t Next(size_t i, const TMissionItem& m) {
        if (!in_loop_) {
            counter_ = static_cast<Counter>(m.p3);
            in_loop_ = true;
            return m.jump_line;
        }
        if (counter_ <= 1) {
            in_loop_ = false;
            return i + 1;
        }
        --counter_;
        return m.jump_line;
    }

private:
    bool in_loop_ = false;
    Counter counter_ = 0;
};

// Calls visit for every line flown; returns false when the step limit stopped it.
template <typename Counter, typename Visit>
bool WalkMission(std::span<const TMissionItem> lines, uint32_t max_steps, Visit&& visit) {
    RepeatState<Counter> repeat;
    size_t i = 0;
    for (uint32_t steps = 0; i < lines.size(); ++steps) {
        if (steps >= max_steps) return false;
        const TMissionItem& m = lines[i];
        visit(i, m);
        i = m.command == kRepeat ? repeat.Next(i, m) : i + 1;
    }
    return true;
}

TLatLon BearingPoint(TLatLon from, const TMissionItem& m) {
    double angle = m.p1 * geo::kCentidegreesToRadians;
    double metres = m.p2 * geo::kDegreesPerMetre;
    double lat = from.lat + std::cos(angle) * metres;
    double lon = from.lon + std::sin(angle) * metres / std::fabs(geo::CosDegrees(lat));
    return NormalisePoint({lat, lon});
}

TLatLon OffsetPoint(TLatLon from, const TMissionItem& m) {
    double lat = from.lat + m.p1 * geo::kDegreesPerMetre;
    double lon = from.lon + m.p2 * geo::kDegreesPerMetre / std::fabs(geo::CosDegrees(lat));
    return NormalisePoint({lat, lon});
}

// The altitude above home after line m: absolute for goto points and lines
// measured from home, added for lines measured from the current position.
// False when the line leaves the altitude alone.
bool FollowAltitude(const TMissionItem& m, int64_t& altitude) {
    switch (m.command) {
        case kGotoNavpoint:
        case kGotoBaseBearing:
        case kGotoBaseOffset:
            altitude = m.p3;
            return true;
        case kGotoCurrentBearing:
        case kGotoCurrentOffset:
            altitude += m.p3;
            return true;
        default:
            return false;
    }
}

}  // namespace

TLatLon NormalisePoint(TLatLon p) {
    constexpr double kMaxLat = 84.999, kMaxLon = 179.999;
    p.lat = std::clamp(p.lat, -kMaxLat, kMaxLat);
    if (std::isfinite(p.lon)) {
        double turned = std::fmod(p.lon + 180, 360);
        if (turned < 0) turned += 360;
        p.lon = std::clamp(turned - 180, -kMaxLon, kMaxLon);
    } else {
        p.lon = 0;
    }
    return p;
}

// The cosine of the destination's latitude, as the board measures.
double LegLength(TLatLon from, TLatLon to) {
    double dlat = to.lat - from.lat;
    double dlon = std::fabs(geo::CosDegrees(to.lat)) * (to.lon - from.lon);
    return std::sqrt(dlat * dlat + dlon * dlon) * geo::kMetresPerDegree;
}

TMissionPath ExpandPath(std::span<const TMissionItem> lines, TLatLon home, uint32_t max_steps) {
    TMissionPath path;
    TLatLon current = home, previous = home;
    int64_t altitude = 0;
    size_t line = 0;
    auto add_point = [&](TLatLon p) {
        current = p;
        ++path.point_count;
        if (path.points.size() < kMaxLines) {
            path.points.push_back(p);
            path.origins.push_back({static_cast<uint8_t>(line), altitude});
        }
    };
    bool finished = WalkMission<int16_t>(lines, max_steps, [&](size_t i, const TMissionItem& m) {
        line = i;
        FollowAltitude(m, altitude);
        switch (m.command) {
            case kGotoNavpoint:
            case kLandAt:
                add_point({m.p1 * 1e-7, m.p2 * 1e-7});
                break;
            case kGotoBaseBearing:
                add_point(BearingPoint(home, m));
                break;
            case kGotoBaseOffset:
                add_point(OffsetPoint(home, m));
                break;
            case kGotoCurrentBearing:
                add_point(BearingPoint(current, m));
                break;
            case kGotoCurrentOffset:
                add_point(OffsetPoint(current, m));
                break;
            default:
                break;
        }
        path.distance_m += LegLength(previous, current);
        previous = current;
    });
    path.step_limit_reached = !finished;
    return path;
}

TAltitudeCheck CheckAltitude(std::span<const TMissionItem> lines, uint32_t max_steps) {
    TAltitudeCheck check;
    int64_t altitude = 0;
    bool finished = WalkMission<uint8_t>(lines, max_steps, [&](size_t, const TMissionItem& m) {
        if (FollowAltitude(m, altitude) && altitude < kMinSafeAltitude) check.warning = true;
    });
    check.step_limit_reached = !finished;
    return check;
}

}  // namespace sky::console
