/*
 * Runs the configuration reading that precedes an update as a small state machine driven by the
 * caller's clock. Start sends the requests, Step polls until the blocks are in or time runs out,
 * UpdateEnded closes the run, and BoardBack hands out the snapshot after a flashed update.
 */
#include "config/update_snapshot.h"

namespace sky::console {

void TUpdateSnapshot::Start(int64_t now_ms) {
    state_ = State::kReading;
    taken_.reset();
    id_ = 0;
    awaiting_board_ = false;
    why_.clear();
    started_ms_ = now_ms;
    collector_.emplace(link_.config, SavedBlockKeys());
    for (const ConfigPacket& request : collector_->Requests()) {
        SendConfigPacket(link_.builder, request);
    }
}

TUpdateSnapshot::State TUpdateSnapshot::Step(int64_t now_ms) {
    if (state_ != State::kReading) return state_;
    if (!collector_->Complete()) {
        // Completeness is tested first, so a full set is accepted even after the deadline. A lost
        // connection ends the wait at once.
        if (now_ms - started_ms_ >= kAnswerMs || !link_.flags.connected) {
            why_ = "The board did not report " + BlockListText(collector_->Missing()) + ".";
            state_ = State::kNoAnswer;
        }
        return state_;
    }
    taken_ = collector_->Snapshot();
    const auto recorded =
        history_.Record(board_, link_.telemetry.fw_version, *taken_, kBeforeUpdateMark);
    if (recorded.outcome == ConfigHistory::Outcome::kStored) {
        id_ = recorded.id;
        state_ = State::kTaken;
    } else {
        why_ = "The settings file cannot store it.";
        state_ = State::kNoAnswer;  // kept in memory for the comparison all the same
    }
    return state_;
}

void TUpdateSnapshot::UpdateEnded(bool flashed) {
    // taken_ and id_ outlive the run because BoardBack still needs them.
    awaiting_board_ = flashed && taken_.has_value();
    state_ = State::kIdle;
    collector_.reset();
}

std::optional<TConfigSnapshot> TUpdateSnapshot::BoardBack(const TFirmwareVersion& now) {
    if (!awaiting_board_) return std::nullopt;
    awaiting_board_ = false;
    // An id of 0 means the snapshot exists only in memory, so there is no history entry to mark.
    if (id_ != 0) history_.SetMark(id_, BeforeUpdateMark(now.build));
    return taken_;
}

}  // namespace sky::console
