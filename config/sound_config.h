#pragma once
// The board's audio settings: the variometer (block 80, two bytes) and the
// sound mixer (block 90, one byte).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/config_registry.h"

namespace sky::console {

struct TVarioConfig {
    static constexpr size_t kSize = 2;

    bool enabled = false;
    int range = 0;  // slider position 0..4 ("5" .. "25" m/s)
    bool use_ms5611 = false;
    bool cut_on_throttle = true;

    bool operator==(const TVarioConfig&) const = default;

    std::array<uint8_t, kSize> Encode() const;
    // nullopt when fewer than kSize bytes arrived.
    static std::optional<TVarioConfig> Decode(std::span<const uint8_t> q);
};

struct TSoundMixer {
    static constexpr size_t kSize = 1;

    int voice = 0;       // slider position 0..3
    int variometer = 0;  // slider position 0..3

    bool operator==(const TSoundMixer&) const = default;

    std::array<uint8_t, kSize> Encode() const;
    static std::optional<TSoundMixer> Decode(std::span<const uint8_t> q);
};

// Items of the variometer's range slider, m/s.
extern const std::vector<std::string> kVarioRanges;

// The fields of blocks 80 and 90 for the configuration file.
std::vector<FieldText> DescribeVarioConfig(std::span<const uint8_t> raw);
std::vector<FieldText> DescribeSoundMixer(std::span<const uint8_t> raw);

}  // namespace sky::console
