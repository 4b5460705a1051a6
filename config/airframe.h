#pragma once
// The custom airframe record (block 60): how the board mixes its eight
// control inputs into its eight outputs M1..M8, with per-output trims and
// neutral points, fast-output groups, frame type, the alternate functions of
// inputs 5..8 and a model name. It travels as an 86-byte raw image, so its one
// 16-bit field is little-endian; the same image goes into ".airframe" files.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_registry.h"
#include "link/message_types.h"

namespace sky::console {

namespace airframe {
constexpr size_t kSize = 86;
constexpr size_t kNameSize = 10;
constexpr size_t kTrimsOffset = block::kAirframeTrimsOffset;
constexpr int kOutputs = 8;  // rows M1..M8
constexpr int kInputs = 8;   // columns Roll, Pitch, THR, Yaw, In 5..In 8
constexpr int kTrimMin = -127;
constexpr int kTrimMax = 127;
constexpr const char* kInvalidMatrixText = "Invalid chars in the matrix !";

constexpr uint8_t kCopter = 1;    // flags bit 0: frame type
constexpr uint8_t kFastLow = 2;   // flags bit 1: fast outputs M1..M4
constexpr uint8_t kFastHigh = 4;  // flags bit 2: fast outputs M5..M8
}  // namespace airframe

using TAirframeBytes = std::array<uint8_t, airframe::kSize>;

struct TAirframe {
    std::array<uint8_t, airframe::kNameSize> name{};  // code page 1251, blank padded
    uint8_t flags = 0;
    uint8_t alt_functions = 0;  // two bits per input 5..8, input 5 lowest
    std::array<int8_t, airframe::kOutputs> trims{};
    uint16_t neutral = 0;  // two bits per output, M1 lowest: 0 low, 1 middle, 2 high
    // matrix[m][i]: percent of input i mixed into output m+1.
    std::array<std::array<int8_t, airframe::kInputs>, airframe::kOutputs> matrix{};

    int AltFunction(int input) const { return (alt_functions >> (2 * (input - 5))) & 3; }
    int Neutral(int output) const { return (neutral >> (2 * output)) & 3; }
    bool operator==(const TAirframe&) const = default;
};

TAirframeBytes EncodeAirframe(const TAirframe& record);
// The first 86 bytes; nothing when fewer arrived.
std::optional<TAirframe> DecodeAirframe(std::span<const uint8_t> bytes);

// The name as the window shows it: code page 1251, up to the first zero byte.
std::string AirframeNameText(std::span<const uint8_t> name);
// Typed text (UTF-8) as the ten name bytes: cut or blank padded to ten
// characters; a character whose code page 1251 code is above 0x80 becomes a
// blank.
std::array<uint8_t, airframe::kNameSize> AirframeNameBytes(std::string_view utf8);

// What the tab's controls hold, in the record's terms.
struct TAirframeView {
    std::array<std::array<std::string, airframe::kInputs>, airframe::kOutputs> cells;
    int frame_type = 0;  // 0 airplane, 1 copter
    bool fast_low = false;
    bool fast_high = false;
    std::string name;                    // UTF-8
    std::array<int, 4> alt_functions{};  // item index of In 5..In 8; no selection counts as 0
    std::array<int, airframe::kOutputs> trims{};
    std::array<int, airframe::kOutputs> neutral{};  // 0 Lo, 1 Mid, 2 Hi
};

// A matrix cell: empty and "0" mean 0; otherwise a whole number whose low
// eight bits are stored. Nothing when the text is no whole number.
std::optional<int32_t> MatrixCellValue(std::string_view text);
// True for the texts a validation clears from the grid (they mean 0).
bool MatrixCellMeansZero(std::string_view text);

// The record the controls describe; nothing when a matrix cell holds no whole
// number (the caller shows kInvalidMatrixText and changes nothing).
std::optional<TAirframe> AirframeFromView(const TAirframeView& view);
// The controls for a record: zero coefficients as empty cells.
TAirframeView AirframeView(const TAirframe& record);

// The fields of a saved record (86 raw bytes), for the configuration file.
std::vector<FieldText> DescribeAirframe(std::span<const uint8_t> raw);

}  // namespace sky::console
