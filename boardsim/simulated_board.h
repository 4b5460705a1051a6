#pragma once
// A plausible autopilot board that answers everything the station sends. It
// takes the station's bytes, frames them with the link's own receiver, and
// answers through the link's own packet builder. Its clock only moves when
// the caller advances it, so conversations with it are deterministic.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace sky::sim {

// Faults injected on purpose into what the board sends and receives, for
// reliability tests. 0 switches a fault off.
struct FaultOptions {
    uint32_t drop_every = 0;           // drop every Nth frame the board sends
    uint32_t corrupt_every = 0;        // flip the check byte of every Nth frame sent
    uint32_t silent_after = 0;         // stop answering after N frames received
    uint32_t drop_received_every = 0;  // ignore every Nth frame received
    // Change two payload bytes of every Nth frame received the same way, so
    // that its check byte still holds and the board acts on wrong data (a
    // frame with less than two payload bytes fails its check instead).
    uint32_t corrupt_received_every = 0;
    // Lose each frame, sent or received, by chance with odds of 1 in N, drawn
    // from `seed`, so a lossy run can be repeated.
    uint32_t lose_one_in = 0;
    uint32_t seed = 1;
};

struct BoardOptions {
    uint16_t build = 6088;  // firmware build reported in message 1
    FaultOptions faults;
    // Flash images kept in files: loaded at start when the file exists, saved
    // after every completed upload. Empty paths keep them in memory only.
    std::string voice_image_path;
    std::string script_image_path;
};

class BoardCore;

class SimulatedBoard {
public:
    // Throws std::runtime_error when a flash image file exists but cannot be
    // read or is larger than its area.
    explicit SimulatedBoard(BoardOptions options = {});
    ~SimulatedBoard();
    SimulatedBoard(SimulatedBoard&&) noexcept;
    SimulatedBoard& operator=(SimulatedBoard&&) noexcept;

    void Receive(std::span<const uint8_t> station_bytes);  // bytes the station sent
    void Advance(uint32_t ms);                             // move the board's clock
    std::vector<uint8_t> TakeOutput();  // bytes for the station since the last call

    // Problems the board met that its runner should show (a flash image that
    // could not be saved); emptied by the call.
    std::vector<std::string> TakeNotes();

private:
    std::unique_ptr<BoardCore> core_;
};

}  // namespace sky::sim
