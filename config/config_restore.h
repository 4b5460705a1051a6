#pragma once
// Reading the board's whole configuration, comparing it with a saved one and
// the packets that write a saved one back. The board's answers arrive through
// the link, which keeps every saved block; a collection is complete when each
// of its blocks has been reported again since the collection began.

#include <string>
#include <vector>

#include "config/config_file.h"
#include "link/config_memory.h"

namespace sky::console {

// Every block of the registry.
std::vector<BlockKey> SavedBlockKeys();
// The link's copies of the given blocks, in the registry's order.
TConfigSnapshot SnapshotOf(const TConfigMemory& memory, const std::vector<BlockKey>& keys);

class TBlockCollector {
public:
    // Remembers how many reports of each block the link has seen so far.
    TBlockCollector(const TConfigMemory& memory, std::vector<BlockKey> keys);

    // The requests to send, each once (one request reports every camera piece).
    std::vector<ConfigPacket> Requests() const;
    // Every block reported since the collection began.
    bool Complete() const { return Missing().empty(); }
    std::vector<BlockKey> Missing() const;
    TConfigSnapshot Snapshot() const { return SnapshotOf(memory_, keys_); }

private:
    const TConfigMemory& memory_;
    std::vector<BlockKey> keys_;
    std::vector<uint32_t> reports_at_start_;
};

// One field whose value differs between the board and the file.
struct FieldDifference {
    BlockKey key;
    std::string field;
    std::string board;  // empty when the board did not report the block
    std::string file;
    bool operator==(const FieldDifference&) const = default;
};

// The fields of the file's blocks that differ on the board. A block whose
// bytes differ only where no field shows gives the field "bytes" in hex.
std::vector<FieldDifference> CompareConfigs(const TConfigSnapshot& board,
                                            const TConfigSnapshot& file);
// "27/2 general, safe_altitude_m: board 100, file 120".
std::string DifferenceText(const FieldDifference& d, const char* board_word = "board");

// The writes that make the board hold the file: each block whose bytes
// differ, in the registry's order.
std::vector<ConfigPacket> RestorePackets(const TConfigSnapshot& board, const TConfigSnapshot& file);

// The text for a list of blocks: "27/3 mode_channel, 28/1 camera_pan".
std::string BlockListText(const std::vector<BlockKey>& keys);

}  // namespace sky::console
