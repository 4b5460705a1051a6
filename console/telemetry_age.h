#pragma once
// How old the telemetry on show is. Counted on the main window's one-second
// tick from the link's good frames, whatever their source (the board, a
// forwarded link, a replayed log), so the displays can mark values that are
// no longer current instead of showing them as if live.

#include <cstdint>
#include <string>

namespace sky::console {

class TelemetryAge {
public:
    // Seconds without a frame on an open link before the values count as
    // old: the same wait as the link's silence notice.
    static constexpr int kStaleSeconds = 3;

    // One second has passed; good_frames is the link's running count.
    void SecondTick(uint32_t good_frames);

    // Values were heard and none since: for kStaleSeconds on an open link,
    // or for a whole second once the link is closed (a replay keeps them
    // current while it plays).
    bool Stale(bool linked) const;
    int seconds() const { return seconds_; }
    // "no data 12 s", then whole minutes from two minutes and whole hours
    // from two hours, so the text stays short however long it lasts.
    std::string AgeText() const;
    static std::string AgeText(int seconds);

private:
    bool heard_ = false;
    uint32_t frames_ = 0;
    int seconds_ = 0;
};

}  // namespace sky::console
