#pragma once
// Everything the board's command line has printed since start or the last
// Clear, never trimmed; the terminal shows only its end.

#include <cstdint>
#include <span>
#include <vector>

namespace sky::console {

class TTerminalBuffer {
public:
    static constexpr size_t kShownBytes = 8192;

    void Append(std::span<const uint8_t> text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
    }
    void Clear() { bytes_.clear(); }

    // The last kShownBytes bytes, or all of them when there are fewer.
    std::span<const uint8_t> Shown() const {
        const size_t from = bytes_.size() > kShownBytes ? bytes_.size() - kShownBytes : 0;
        return std::span<const uint8_t>(bytes_).subspan(from);
    }
    size_t size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace sky::console
