/*
 * Counts frames in both directions and lets the counts, plus a seeded random generator, decide
 * which are lost or altered and when the port reports itself closed.
 */
#include "boardsim/fault_injector.h"

namespace sky::sim {

void FaultInjector::Write(std::span<const uint8_t> frame) {
    ++sent_;
    // With drop_every at 3, frames 3, 6 and 9 vanish; zero turns the fault off and must be tested
    // before the modulo.
    if (faults_.drop_every != 0 && sent_ % faults_.drop_every == 0) return;
    if (LostByChance()) return;
    outbox_.Write(frame);
    if (faults_.corrupt_every != 0 && sent_ % faults_.corrupt_every == 0 && !frame.empty()) {
        outbox_.bytes.back() ^= 0x5A;  // the check byte
    }
}

FaultInjector::Arrival FaultInjector::NextReceivedFrame() {
    ++arrived_;
    if (faults_.drop_received_every != 0 && arrived_ % faults_.drop_received_every == 0) {
        return Arrival::drop;
    }
    if (LostByChance()) return Arrival::drop;
    if (faults_.corrupt_received_every != 0 && arrived_ % faults_.corrupt_received_every == 0) {
        return Arrival::corrupt;
    }
    return Arrival::keep;
}

bool FaultInjector::LostByChance() {
    // Both directions draw from one generator, so a repeatable run needs the same order of calls.
    return faults_.lose_one_in != 0 && chance_() % faults_.lose_one_in == 0;
}

void FaultInjector::CountReceivedFrame() {
    ++received_;
    if (faults_.silent_after != 0 && received_ >= faults_.silent_after) silent_ = true;
}

}  // namespace sky::sim
