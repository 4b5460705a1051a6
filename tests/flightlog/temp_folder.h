#pragma once
// Files for the log tests: a temp folder, whole-file reads and writes, records.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace sky::testing {

using test::TempFolder;

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One log record: marker, length high, length low, payload.
inline void AppendRecord(std::vector<uint8_t>& log, const std::vector<uint8_t>& payload) {
    log.push_back(0x55);
    log.push_back(static_cast<uint8_t>(payload.size() >> 8));
    log.push_back(static_cast<uint8_t>(payload.size() & 0xFF));
    log.insert(log.end(), payload.begin(), payload.end());
}

}  // namespace sky::testing
