#pragma once
// The debug tools' data: the numbered values the board sends for inspection
// (message 50) and the three tuning values the station reads, edits and
// writes back (message 51).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sky::console {

// One line "a<n>=<value>" per value of a message-50 payload: the count, then
// little-endian floats. A count above the floats the payload holds shows only
// those that arrived; an empty payload gives no lines.
std::vector<std::string> DebugLines(std::span<const uint8_t> payload);

// The three tuning values, kept for the whole run as their 12 wire bytes
// (little-endian floats).
class DebugSettingsBlock {
public:
    static constexpr size_t kValues = 3;
    static constexpr size_t kBytes = kValues * 4;
    using Texts = std::array<std::string, kValues>;

    // The board's block replaces the kept one; a short block replaces only
    // the bytes it holds.
    void Receive(std::span<const uint8_t> block);
    // The values as the edit boxes show them: 15 significant digits.
    Texts ShownTexts() const;
    // Parses the texts in order into the block. At the first text that is not
    // a number it stops and returns the conversion error; the values parsed
    // before it stay in the block.
    std::optional<std::string> Parse(const Texts& texts);
    void AddToFirst(float delta);

    float value(size_t i) const;
    void set_value(size_t i, float v);
    const std::array<uint8_t, kBytes>& bytes() const { return bytes_; }

private:
    std::array<uint8_t, kBytes> bytes_{};
};

}  // namespace sky::console
