/*
 * Converts between little-endian float bytes and the text shown for them. DebugLines formats a
 * payload and keeps nothing; DebugSettingsBlock stores raw bytes, which value and set_value decode
 * and encode on each access, so bytes() can be sent as they are.
 */
#include "service/debug_values.h"

#include <algorithm>
#include <bit>

#include "base/decimal_text.h"
#include "base/number_format.h"

namespace sky::console {
namespace {

// Needs at least four bytes; building the word by shifts makes the result independent of the
// host's byte order.
float FloatAt(std::span<const uint8_t> bytes) {
    const uint32_t bits = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                          uint32_t{bytes[3]} << 24;
    return std::bit_cast<float>(bits);
}

}  // namespace

std::vector<std::string> DebugLines(std::span<const uint8_t> payload) {
    std::vector<std::string> lines;
    if (payload.empty()) return lines;
    // Whole floats after the count byte: 10 bytes hold (10 - 1) / 4 = 2, so a count of 5 still
    // gives two lines.
    const size_t held = (payload.size() - 1) / 4;
    const size_t count = std::min<size_t>(payload[0], held);
    for (size_t k = 0; k < count; ++k) {
        const float v = FloatAt(payload.subspan(1 + 4 * k, 4));
        lines.push_back("a" + std::to_string(k + 1) + "=" + FormatGeneral(v, 7));
    }
    return lines;
}

void DebugSettingsBlock::Receive(std::span<const uint8_t> block) {
    std::copy_n(block.begin(), std::min(block.size(), kBytes), bytes_.begin());
}

DebugSettingsBlock::Texts DebugSettingsBlock::ShownTexts() const {
    Texts texts;
    // 9 significant digits are enough to identify a float, so with 15 an unedited text parses back
    // to the same value.
    for (size_t i = 0; i < kValues; ++i) texts[i] = FormatGeneral(value(i), 15);
    return texts;
}

std::optional<std::string> DebugSettingsBlock::Parse(const Texts& texts) {
    for (size_t i = 0; i < kValues; ++i) {
        const std::optional<double> v = ParseDecimalText(texts[i]);
        if (!v) return NotDecimalText(texts[i]);
        set_value(i, static_cast<float>(*v));
    }
    return std::nullopt;
}

void DebugSettingsBlock::AddToFirst(float delta) {
    set_value(0, static_cast<float>(double{value(0)} + delta));
}

float DebugSettingsBlock::value(size_t i) const {
    return FloatAt(std::span<const uint8_t>(bytes_).subspan(4 * i, 4));
}

void DebugSettingsBlock::set_value(size_t i, float v) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    for (size_t b = 0; b < 4; ++b) bytes_[4 * i + b] = static_cast<uint8_t>(bits >> (8 * b));
}

}  // namespace sky::console
