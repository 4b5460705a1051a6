#pragma once
// What the station does with the link on its own clock, without a window:
// the per-second statistics texts, the request burst that repeats until the
// board has identified itself, the watch for a board that has gone silent,
// and, on the 100 ms tick, the tick flag, the countdown of the configuration
// echo guard, the flag that paces the camera mount sliders and the requests
// for the board's home.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "console/board_commands.h"
#include "console/home_requests.h"
#include "link/link.h"

namespace sky::console {

// The texts of the GCS Link group after a second's tick. `silence` is empty
// while frames arrive, else "No data from the board" with the seconds since
// the last good frame.
struct LinkSecondTexts {
    std::string bitrate;
    std::string packets;
    std::string silence;
};

class LinkSupervisor {
public:
    using RateSource = std::function<TelemetryRateItems()>;

    // Seconds without a good frame before the silence is shown.
    static constexpr int kSilenceSeconds = 3;

    explicit LinkSupervisor(TLink& link);

    void SetRateSource(RateSource rates) { rates_ = std::move(rates); }

    // The port was opened: the silence watch starts afresh.
    void Connected();
    // Once a second: statistics texts, the silence watch, then the poll.
    LinkSecondTexts SecondTick();
    // While connected, not identified and no firmware update runs: asks for
    // the model, board configuration, version, the six rates and the names.
    void HandshakePoll();
    // Every 100 ms: the tick flags are set, the echo guard counts down to
    // zero, and the board's home is asked for when it is due.
    void TenthTick();
    // The mission window opened: the board's home is asked for now.
    void AskHome();
    // The board reported its arm state (message 3): on arming its home is asked for.
    void ArmStateArrived();
    // The board's home block arrived.
    void HomeArrived() { home_.Arrived(); }

    uint32_t total_bytes() const { return total_bytes_; }
    // Whole seconds since the last good frame while connected.
    int silent_seconds() const { return silent_seconds_; }

private:
    void SendRequest(std::initializer_list<uint8_t> packet);
    void SendHomeRequest();

    TLink& link_;
    RateSource rates_;
    uint32_t last_good_frames_ = 0;
    uint32_t last_packets_sent_ = 0;
    uint32_t total_bytes_ = 0;
    int silent_seconds_ = 0;
    HomeRequests home_;
};

}  // namespace sky::console
