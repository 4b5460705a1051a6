#pragma once
// Whole-file reads and writes for the editor and the command line. Errors
// come back as text naming the file, never as exceptions.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sky::voice {

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, std::string* error);

// Writes through a temporary file in the same folder and renames it over the
// target, so a failed write never leaves a damaged file behind.
bool WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes, std::string* error);
bool WriteFileText(const std::string& path, const std::string& text, std::string* error);

}  // namespace sky::voice
