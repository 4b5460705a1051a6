#pragma once
// ".airframe" files: exactly 92 bytes, the 86-byte airframe image followed by
// the main window's six-byte board configuration block, no header.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "config/airframe.h"

namespace sky::console {

namespace airframe {
constexpr size_t kBoardConfigSize = 6;
constexpr size_t kFileSize = kSize + kBoardConfigSize;
constexpr const char* kFileFilter = "Custom Airframe(*.airframe)";
constexpr const char* kFileSuffix = "airframe";
constexpr const char* kOpenErrorText = "File open error!";
constexpr const char* kVersionErrorText = "Invalid file version!";
}  // namespace airframe

using TAirframeFileBytes = std::array<uint8_t, airframe::kFileSize>;
using TBoardConfigBytes = std::array<uint8_t, airframe::kBoardConfigSize>;

struct TAirframeFile {
    TAirframeBytes airframe{};
    TBoardConfigBytes board_config{};
    bool operator==(const TAirframeFile&) const = default;
};

TAirframeFileBytes EncodeAirframeFile(const TAirframeFile& file);
// Nothing unless the bytes are exactly one file.
std::optional<TAirframeFile> DecodeAirframeFile(std::span<const uint8_t> bytes);

// The file at path, or the message to show: kOpenErrorText (with the reason
// on a second line) when it cannot be opened as a regular file,
// kVersionErrorText when it does not hold exactly 92 bytes.
std::variant<TAirframeFile, std::string> ReadAirframeFile(const std::string& path);
// Writes the file beside its target and renames it into place, so a failure
// keeps the old file; the message to show, or empty on success.
std::string WriteAirframeFile(const std::string& path, const TAirframeFile& file);

}  // namespace sky::console
