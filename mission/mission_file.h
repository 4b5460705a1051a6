#pragma once
// Mission files: the lines up to and including the first end marker as
// 16-byte little-endian records, nothing before or after.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "mission/mission_item.h"

namespace sky::console {

struct TMissionFileContents {
    // Up to the first end marker among the first 200 records; a file without
    // one gives a single end marker (252).
    std::vector<TMissionItem> lines;
    bool had_end_marker = false;
};

// Complete records only; a short tail and anything after record 200 are ignored.
TMissionFileContents DecodeMissionFile(std::span<const uint8_t> bytes);

// The lines up to and including the first end marker, at most 200 records.
std::vector<uint8_t> EncodeMissionFile(std::span<const TMissionItem> lines);

// Reads at most the first 200 records of the file. The error names the file.
std::variant<TMissionFileContents, std::string> LoadMissionFile(const std::string& path);

// Writes a temporary file beside the target and renames it over the target,
// so a failed save leaves the previous file as it was. Returns the error.
std::optional<std::string> SaveMissionFile(const std::string& path,
                                           std::span<const TMissionItem> lines);

}  // namespace sky::console
