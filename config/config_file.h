#pragma once
// The configuration file: every saved block of the board as text that people
// can read and compare. Line 1 names the format and its version; each block
// is one line "block <id> <name> <raw bytes in hex>" followed by one line per
// field, "<id> <field> <value>"; the last line is "end". Lines starting with
// "#" are comments. Only the raw bytes are written back to the board; the
// field lines must agree with them, so a hand-edited or damaged file is
// refused instead of restoring something other than what it says.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_registry.h"

namespace sky::console {

struct TSavedBlock {
    BlockKey key;
    std::vector<uint8_t> raw;
    bool operator==(const TSavedBlock&) const = default;
};

// Blocks in the registry's order.
struct TConfigSnapshot {
    std::vector<TSavedBlock> blocks;
    const TSavedBlock* Find(BlockKey key) const;
    bool operator==(const TConfigSnapshot&) const = default;
};

// The line every configuration file starts with, up to its version number.
extern const char* const kConfigFileHeader;

std::string FormatConfigFile(const TConfigSnapshot& config);

struct ConfigFileResult {
    std::optional<TConfigSnapshot> config;
    std::string error;  // "line N: ..." when config is empty
};
ConfigFileResult ParseConfigFile(std::string_view text);

// The file at path, read whole (a regular file of at most kMaxConfigFileSize
// bytes) and parsed; the error names the file and the line.
constexpr uint64_t kMaxConfigFileSize = 1 << 20;
ConfigFileResult ReadConfigFile(const std::string& path);
// Written through a temporary file renamed into place; the error, if any.
std::optional<std::string> WriteConfigFile(const std::string& path, const TConfigSnapshot& config);

}  // namespace sky::console
