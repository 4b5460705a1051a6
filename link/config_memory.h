#pragma once
// The configuration blocks the link keeps in memory: one copy of each,
// zero-filled at start and replaced by every report of the board. Windows
// read them, and the tracker and camera mount tabs also edit the copy that
// they send back. A report count per block lets a reader tell a fresh report
// from an old one.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace sky {

// The message type that reports a block.
enum class BlockFamily : uint8_t {
    kConfig = 27,  // configuration blocks, by block id
    kCamera = 28,  // camera mount pieces, by piece number
    kAtol = 43,    // the take-off and landing block (id 0)
    // The main window's board configuration block (id 0).
    kBoardConfig = 24,
};

struct BlockKey {
    BlockFamily family = BlockFamily::kConfig;
    uint8_t id = 0;
    friend auto operator<=>(const BlockKey&, const BlockKey&) = default;
};

// "27/2", "28/1", "43".
std::string BlockKeyText(BlockKey key);

class TConfigMemory {
public:
    static constexpr size_t kMaxBlockSize = 86;  // room for the largest block (the custom airframe)
    static constexpr size_t kBlockCount = 15;    // blocks kept

    // The layout size of a kept block; 0 for a block the link does not keep.
    static size_t Size(BlockKey key);

    // The kept copy; empty for a block the link does not keep.
    std::span<const uint8_t> Get(BlockKey key) const;
    // The copy, for the station's own changes before it sends the block back.
    std::span<uint8_t> Edit(BlockKey key);
    // How many reports of the block have arrived.
    uint32_t Reports(BlockKey key) const;

    // A report of the board: its first Size(key) bytes replace the copy.
    // False, and nothing changes, for a block not kept or fewer bytes.
    bool Store(BlockKey key, std::span<const uint8_t> bytes);

    bool operator==(const TConfigMemory&) const = default;

private:
    struct Slot {
        std::array<uint8_t, kMaxBlockSize> bytes{};
        uint32_t reports = 0;
        bool operator==(const Slot&) const = default;
    };
    static int Index(BlockKey key);

    std::array<Slot, kBlockCount> slots_{};
};

}  // namespace sky
