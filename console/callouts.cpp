/*
 * Turns stored telemetry and the link's frame counter into short texts that wait in a queue to be
 * spoken. CalloutMonitor compares each message with the state it last saw and passes changes
 * through Say, which drops kinds that are switched off, to CalloutQueue. Begin has to run for a
 * new source before Tick counts its frames. State is tracked even while its kind is silent, so
 * switching a kind on later does not announce old changes. There is no clock here: the intervals
 * rest on the caller's now_ms rising steadily.
 */
#include "console/callouts.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "console/telemetry_text.h"
#include "link/message_types.h"

namespace sky::console {
namespace {

std::string Fill(const char* pattern, const std::string& value) {
    std::string text = pattern;
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// The main window's names ("RETURN", "Alt hold") said as words, not letters.
std::string SpokenModeName(const char* name) {
    std::string spoken = name;
    // The cast matters because tolower is undefined for negative char values.
    for (char& c : spoken) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return spoken;
}

// Rounds to nearest, so a product landing just under a whole tenth is not cut to the one below.
int32_t Tenths(float volts) { return static_cast<int32_t>(std::lround(volts * 10.0f)); }

}  // namespace

std::vector<std::string> SampleCalloutTexts() {
    const CalloutTexts& t = kCalloutTexts;
    std::vector<std::string> texts = {t.link_lost,
                                      t.link_back,
                                      t.disconnected,
                                      t.armed,
                                      t.disarmed,
                                      t.fix_lost,
                                      t.fix_regained,
                                      Fill(t.battery_low, TenthsText(104)),
                                      Fill(t.waypoint, "3"),
                                      Fill(t.altitude, "120")};
    // Relies on the names running without a gap from 0 and on some mode below 256 having none;
    // otherwise the counter would wrap and the loop never end.
    for (uint8_t mode = 0; NavigationModeName(mode) != nullptr; ++mode) {
        texts.push_back(Fill(t.mode, SpokenModeName(NavigationModeName(mode))));
    }
    return texts;
}

void CalloutQueue::Push(Callout c) {
    auto same = std::find_if(items_.begin(), items_.end(),
                             [&](const Callout& old) { return old.kind == c.kind; });
    // The newer text takes over the older one's place in line, so a "Link back" replaces a "Link
    // lost" still waiting, and the queue never holds more than one entry per kind.
    if (same != items_.end()) {
        same->text = std::move(c.text);
        return;
    }
    if (c.kind == CalloutKind::link) {
        items_.push_front(std::move(c));
    } else {
        items_.push_back(std::move(c));
    }
}

std::optional<Callout> CalloutQueue::Pop() {
    if (items_.empty()) return std::nullopt;
    Callout c = std::move(items_.front());
    items_.pop_front();
    return c;
}

int GuessCells(int16_t vbat_tenths) {
    if (vbat_tenths < 20) return 0;  // under 2 V: no battery to judge by
    // Divides by 4.3 V per cell, rounding up: 126 gives 168 / 43 = 3 cells, and so does anything
    // from 87 to 129, while 130 gives 4.
    return (vbat_tenths + 42) / 43;
}

void CalloutMonitor::Say(CalloutKind kind, std::string text) {
    if (settings_.Speaks(kind)) queue_.Push({kind, std::move(text)});
}

void CalloutMonitor::Begin(int64_t now_ms) {
    // A link lost before stays lost until frames arrive again ("Link back").
    source_open_ = true;
    // Silence counts from now, not from the previous source's last frame. watching_ is left alone:
    // after an End or Reset, a source that never delivers a frame causes no "Link lost".
    last_frame_ms_ = now_ms;
    armed_ = false;
    // Empty means not heard yet, so the first report only sets the baseline. armed_ has no such
    // state: a first report of armed is spoken.
    mode_.reset();
    line_.reset();
    fix_.reset();
    fix_lost_said_ = false;
    cells_ = 0;
    battery_low_ = false;
    battery_said_ms_.reset();
    altitude_said_m_.reset();
}

void CalloutMonitor::Reset() {
    // Begin marks the source as open, so the lines that close it must follow.
    Begin(0);
    source_open_ = false;
    watching_ = false;
    link_lost_ = false;
}

void CalloutMonitor::End() {
    // Checked before the flag is cleared: a second End, or one after Failed, says nothing.
    if (source_open_ && armed_) Say(CalloutKind::link, kCalloutTexts.disconnected);
    source_open_ = false;
    watching_ = false;
    link_lost_ = false;
}

void CalloutMonitor::Failed() {
    source_open_ = false;
    if (armed_) return;
    watching_ = false;
    link_lost_ = false;
}

void CalloutMonitor::Tick(int64_t now_ms, uint32_t good_frames) {
    if (good_frames != good_frames_) {
        // Taken in even with no open source, so frames a Tick has already seen are not credited to
        // the next one. Comparing for inequality also copes with a counter that wraps or restarts.
        good_frames_ = good_frames;
        if (source_open_) {
            last_frame_ms_ = now_ms;
            watching_ = true;
            if (link_lost_) {
                link_lost_ = false;
                Say(CalloutKind::link, kCalloutTexts.link_back);
            }
        }
    }
    if (!watching_) return;
    if (!link_lost_) {
        if (now_ms - last_frame_ms_ < kLinkSilenceMs) return;
        link_lost_ = true;
    } else if (now_ms - last_lost_said_ms_ < kLinkRepeatMs) {
        return;
    }
    // With the last frame seen at 10000 ms, the loss is said at 13000 and again at 28000 and
    // 43000, until a frame, End or Reset stops it.
    last_lost_said_ms_ = now_ms;
    Say(CalloutKind::link, kCalloutTexts.link_lost);
}

void CalloutMonitor::OnTelemetry(uint8_t type, const TTelemetry& t, int64_t now_ms) {
    switch (type) {
        case msg::kArmState:
            OnArmState(t);
            break;
        case msg::kNavigation:
            OnNavigation(t);
            break;
        case msg::kGps:
            OnGps(t);
            break;
        case msg::kPower:
            OnPower(t, now_ms);
            break;
        default:
            break;
    }
}

void CalloutMonitor::OnArmState(const TTelemetry& t) {
    const bool armed = t.armed != 0;
    if (armed == armed_) return;
    // Kept up to date even when the arm callout is off, because End and Failed decide by it.
    armed_ = armed;
    Say(CalloutKind::arm, armed ? kCalloutTexts.armed : kCalloutTexts.disarmed);
}

void CalloutMonitor::OnNavigation(const TTelemetry& t) {
    const char* name = NavigationModeName(t.flight_mode);
    if (mode_ && *mode_ != t.flight_mode && name != nullptr) {
        Say(CalloutKind::mode, Fill(kCalloutTexts.mode, SpokenModeName(name)));
    }
    // The board moves to the next line once it has reached the one before;
    // lines are counted from 1 as the mission list shows them.
    if (mode_ == kAutoMode && t.flight_mode == kAutoMode && line_ && *line_ != t.mission_line) {
        // Names the line just left: going from 2 to 3 says "Waypoint 3". Both messages must be in
        // auto mode, so a line change on entering it is not a waypoint reached.
        Say(CalloutKind::waypoint, Fill(kCalloutTexts.waypoint, std::to_string(*line_ + 1)));
    }
    // Stored after both comparisons, which need the previous message's values. A mode without a
    // name is stored too, so returning from it is announced.
    mode_ = t.flight_mode;
    line_ = t.mission_line;

    const int32_t metres = t.baro_alt / 10;
    // At least 1, as the step is a divisor below.
    const int32_t step = std::max(1, settings_.altitude_step_m);
    if (!altitude_said_m_) {
        altitude_said_m_ = metres / step * step;
    } else if (std::abs(metres - *altitude_said_m_) >= step) {
        // With step 10, a first height of 47 sets 40; reaching 53 then says 50, and the next
        // callout needs 60 or 40. A jump from 50 to 68 says 70.
        const int32_t level = static_cast<int32_t>(std::lround(double(metres) / step)) * step;
        altitude_said_m_ = level;
        Say(CalloutKind::altitude, Fill(kCalloutTexts.altitude, std::to_string(level)));
    }
}

void CalloutMonitor::OnGps(const TTelemetry& t) {
    const bool fix = t.fix_valid;
    if (fix_ && *fix_ != fix) {
        if (!fix) {
            fix_lost_said_ = true;
            Say(CalloutKind::gps, kCalloutTexts.fix_lost);
        } else if (fix_lost_said_) {
            // Only a loss noticed since Begin can be regained; the first fix after power-up
            // without one passes silently.
            fix_lost_said_ = false;
            Say(CalloutKind::gps, kCalloutTexts.fix_regained);
        }
    }
    fix_ = fix;
}

void CalloutMonitor::OnPower(const TTelemetry& t, int64_t now_ms) {
    // Guessed once and then held, because a sagging battery could later pass for one with fewer
    // cells and lower its own threshold. A reading under 2 V leaves it at 0 to try again.
    if (cells_ == 0) cells_ = GuessCells(t.Vbat1);
    if (cells_ == 0) return;
    const int32_t low = Tenths(cells_ * settings_.cell_low_volts);
    // Three cells at 3.5 V give low = 105 and fine = 105 + 3 = 108: the warning starts at 104 and
    // ends at 108.
    const int32_t fine = low + Tenths(cells_ * kCellHysteresisVolts);
    if (!battery_low_ && t.Vbat1 < low) battery_low_ = true;
    if (battery_low_ && t.Vbat1 >= fine) battery_low_ = false;
    if (!battery_low_) return;
    // Recovery does not clear this time, so a voltage that dips again within a minute stays
    // silent.
    if (battery_said_ms_ && now_ms - *battery_said_ms_ < kBatteryRepeatMs) return;
    battery_said_ms_ = now_ms;
    Say(CalloutKind::battery, Fill(kCalloutTexts.battery_low, TenthsText(t.Vbat1)));
}

}  // namespace sky::console
