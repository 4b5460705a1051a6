#pragma once
// The board's bootloader: entered with the right entry code (a wrong one is
// answered with message 60), it asks for the erase parameters, then for every
// block, and on the end marker checks the image's XOR check byte.

#include <cstdint>
#include <span>
#include <vector>

#include "boardsim/board_sender.h"

namespace sky::sim {

class Bootloader {
public:
    enum class Outcome { kNone, kFlashed, kRejected };

    bool active() const { return active_; }

    // The entry request (type 60) of the running firmware.
    void Enter(std::span<const uint8_t> p, BoardSender& out);

    // A message while the bootloader runs; kFlashed or kRejected when the
    // image is complete, after which the firmware runs again.
    Outcome Handle(uint8_t type, std::span<const uint8_t> p, BoardSender& out);

    // The size of the image within the received blocks whose check byte is
    // right, or 0. The last block is filled up by repeating the image's last
    // byte, so every length inside that trailing run is a candidate.
    static size_t CheckedImageSize(std::span<const uint8_t> blocks);

private:
    bool active_ = false;
    uint16_t block_count_ = 0;
    std::vector<uint8_t> image_;
};

}  // namespace sky::sim
