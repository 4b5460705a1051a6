/*
 * Passes every call on to BoardCore, which holds all of the board's behaviour and state.
 */
#include "boardsim/simulated_board.h"

#include "boardsim/board_core.h"

namespace sky::sim {

SimulatedBoard::SimulatedBoard(BoardOptions options)
    : core_(std::make_unique<BoardCore>(std::move(options))) {}
// This and the moves are defined here because destroying the unique_ptr needs the complete
// BoardCore. A moved-from board has no core and must not be called.
SimulatedBoard::~SimulatedBoard() = default;
SimulatedBoard::SimulatedBoard(SimulatedBoard&&) noexcept = default;
SimulatedBoard& SimulatedBoard::operator=(SimulatedBoard&&) noexcept = default;

void SimulatedBoard::Receive(std::span<const uint8_t> station_bytes) {
    core_->Receive(station_bytes);
}
void SimulatedBoard::Advance(uint32_t ms) { core_->Advance(ms); }
std::vector<uint8_t> SimulatedBoard::TakeOutput() { return core_->TakeOutput(); }
std::vector<std::string> SimulatedBoard::TakeNotes() { return core_->TakeNotes(); }

}  // namespace sky::sim
