#pragma once
// The board's outbox: every frame the board sends passes here, where faults
// are injected on purpose (dropped frames, broken check bytes) before the
// bytes are kept for the station. Every frame received is counted here too,
// and may be dropped or changed before the board acts on it.

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "boardsim/simulated_board.h"
#include "link/capture_port.h"

namespace sky::sim {

class FaultInjector : public PortWriter {
public:
    explicit FaultInjector(FaultOptions faults) : faults_(faults), chance_(faults.seed) {}

    bool IsOpen() const override { return !silent_; }
    void Write(std::span<const uint8_t> frame) override;

    enum class Arrival { keep, drop, corrupt };
    // What happens to the next frame received from the station.
    Arrival NextReceivedFrame();
    // Counts a frame received from the station once it was handled; past
    // the limit the board stops answering.
    void CountReceivedFrame();

    std::vector<uint8_t> Take() { return outbox_.Take(); }

private:
    // True for a frame lost by chance (never without --lose-one-in).
    bool LostByChance();

    FaultOptions faults_;
    std::minstd_rand chance_;
    CapturePort outbox_;
    uint32_t sent_ = 0;
    uint32_t received_ = 0;
    uint32_t arrived_ = 0;
    bool silent_ = false;
};

}  // namespace sky::sim
