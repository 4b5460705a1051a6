#pragma once
// Spoken callouts without a window or a sound device: what the telemetry
// says that a pilot must hear (link lost and back, arm state, flight mode,
// low battery, GPS fix, waypoints, altitude steps) and the one queue that
// puts them in speaking order. Time comes in as milliseconds from the caller.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "link/telemetry.h"

namespace sky::console {

enum class CalloutKind : uint8_t { link, arm, mode, battery, gps, waypoint, altitude };
inline constexpr size_t kCalloutKinds = 7;

// Every text the station speaks, in one place for translation. A "%s" stands
// for a name or a number filled in when the callout is made.
struct CalloutTexts {
    const char* link_lost = "Link lost";
    const char* link_back = "Link back";
    const char* disconnected = "Disconnected";
    const char* armed = "Armed";
    const char* disarmed = "Disarmed";
    const char* mode = "Mode: %s";
    const char* battery_low = "Battery low, %s volts";
    const char* fix_lost = "GPS fix lost";
    const char* fix_regained = "GPS fix regained";
    const char* waypoint = "Waypoint %s";
    const char* altitude = "Altitude %s metres";
};
inline constexpr CalloutTexts kCalloutTexts{};

// Each text of the table as it is spoken, with sample values filled in (the
// synthesis test and benchmark speak them all).
std::vector<std::string> SampleCalloutTexts();

struct CalloutSettings {
    bool enabled = true;
    int volume = 80;  // percent
    // One tick box per kind; altitude steps are off until asked for.
    std::array<bool, kCalloutKinds> kinds{true, true, true, true, true, true, false};
    float cell_low_volts = 3.5f;  // battery threshold per cell
    int altitude_step_m = 10;

    bool Speaks(CalloutKind k) const { return enabled && kinds[static_cast<size_t>(k)]; }
};

struct Callout {
    CalloutKind kind;
    std::string text;
};

// Waiting callouts: one of a kind at most (a newer one takes the older one's
// place), "Link lost" and "Link back" ahead of everything else.
class CalloutQueue {
public:
    void Push(Callout c);
    std::optional<Callout> Pop();
    void Clear() { items_.clear(); }
    bool empty() const { return items_.empty(); }
    size_t size() const { return items_.size(); }

private:
    std::deque<Callout> items_;
};

// Cells of a battery guessed from one voltage in tenths (a full cell is at
// most 4.3 V); 0 when the voltage is too low to tell.
int GuessCells(int16_t vbat_tenths);

class CalloutMonitor {
public:
    static constexpr int64_t kLinkSilenceMs = 3000;
    static constexpr int64_t kLinkRepeatMs = 15000;
    static constexpr int64_t kBatteryRepeatMs = 60000;
    // The battery is low below the threshold and fine again only this much
    // above it, so a voltage hovering at the limit does not chatter.
    static constexpr float kCellHysteresisVolts = 0.1f;
    static constexpr uint8_t kAutoMode = 6;

    explicit CalloutMonitor(CalloutQueue& queue) : queue_(queue) {}

    void SetSettings(const CalloutSettings& s) { settings_ = s; }
    const CalloutSettings& settings() const { return settings_; }

    // Frames start coming from a new source (the port opened, a replay
    // began): every state is learned again from what arrives.
    void Begin(int64_t now_ms);
    // Forgets every state, a lost link included, and listens to no source.
    void Reset();
    // The source was closed on purpose: its silence is no lost link. With
    // the aircraft last heard armed the pilot hears "Disconnected" once;
    // disarmed, nothing is said.
    void End();
    // The source failed (the port went away). With the aircraft last heard
    // armed the silence watch goes on (it flies and nobody hears it);
    // disarmed, the link is simply done and nothing is said.
    void Failed();
    // A telemetry message was stored (type as dispatched).
    void OnTelemetry(uint8_t type, const TTelemetry& t, int64_t now_ms);
    // Every 100 ms or so: `good_frames` is the link's counter of good frames.
    void Tick(int64_t now_ms, uint32_t good_frames);

    // Battery: the cells guessed from the first voltage since Begin (0: none
    // yet) and the threshold in volts they give.
    int cells() const { return cells_; }
    float battery_threshold() const { return cells_ * settings_.cell_low_volts; }
    bool link_lost() const { return link_lost_; }

private:
    void Say(CalloutKind kind, std::string text);
    void OnArmState(const TTelemetry& t);
    void OnNavigation(const TTelemetry& t);
    void OnGps(const TTelemetry& t);
    void OnPower(const TTelemetry& t, int64_t now_ms);
    void BatteryCheck(int64_t now_ms);

    CalloutQueue& queue_;
    CalloutSettings settings_;

    bool watching_ = false;  // a link is expected to speak
    bool source_open_ = false;
    bool link_lost_ = false;
    int64_t last_frame_ms_ = 0;
    int64_t last_lost_said_ms_ = 0;
    uint32_t good_frames_ = 0;

    bool armed_ = false;
    std::optional<uint8_t> mode_;
    std::optional<uint8_t> line_;
    std::optional<bool> fix_;
    bool fix_lost_said_ = false;
    int cells_ = 0;
    float volts_ = 0;
    bool battery_low_ = false;
    std::optional<int64_t> battery_said_ms_;
    std::optional<int32_t> altitude_said_m_;
};

}  // namespace sky::console
