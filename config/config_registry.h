#pragma once
// The blocks of the board's configuration that the station saves to a file
// and restores: per block a name, how to ask the board for it, how to write
// it back, and how its raw bytes read as named fields. The raw bytes are what
// is saved and restored; the fields are for people reading or comparing.
//
// A block's codec adds its entry in config_registry.cpp with a describe
// function; a block without one is saved and compared as raw bytes only.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "config/config_packets.h"
#include "link/config_memory.h"

namespace sky::console {

// One field of a block as text: a name without blanks and its value.
struct FieldText {
    std::string name;
    std::string value;
    bool operator==(const FieldText&) const = default;
};

// The fields of a block's raw bytes (exactly the block's size), in layout order.
using DescribeBlock = std::vector<FieldText> (*)(std::span<const uint8_t> raw);

struct ConfigBlockInfo {
    BlockKey key;
    const char* name;                  // without blanks: "general", "tracker"
    DescribeBlock describe = nullptr;  // nullptr: raw bytes only
    // The file version that first holds the block: files of that version
    // and later must have it. The file version is the highest of these.
    int since_version = 1;
};

// Every saved block, in the order the blocks are written back.
std::span<const ConfigBlockInfo> ConfigBlocks();
// The entry of a block; nullptr when the block is not saved.
const ConfigBlockInfo* FindConfigBlock(BlockKey key);
// The version written into new files.
int ConfigFileVersion();

// Bytes in a block: the link keeps a copy of every saved block.
size_t BlockSize(BlockKey key);
// The block's fields, or the single field "bytes" with the hex of the raw
// bytes when it has no describe function.
std::vector<FieldText> DescribeFields(const ConfigBlockInfo& info, std::span<const uint8_t> raw);

// The packet that makes the board report the block.
ConfigPacket BlockRequest(BlockKey key);
// The packet that writes raw bytes into the block.
ConfigPacket BlockWrite(BlockKey key, std::span<const uint8_t> raw);

// Upper-case hex, two digits a byte, no separators.
std::string HexText(std::span<const uint8_t> bytes);

}  // namespace sky::console
