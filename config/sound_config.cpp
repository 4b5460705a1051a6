/*
 * Packs the variometer settings into two bytes and the mixer volumes into one, and unpacks them
 * again. The Describe functions decode first, so a block that is too short yields no fields.
 */
#include "config/sound_config.h"

#include "config/general_config.h"

namespace sky::console {

const std::vector<std::string> kVarioRanges = {"5", "10", "15", "20", "25"};

std::array<uint8_t, TVarioConfig::kSize> TVarioConfig::Encode() const {
    // Enabled with range index 3 ("20") gives 0x80 | 0x18 = 0x98; the mask keeps a larger index
    // out of the enabled bit.
    return {static_cast<uint8_t>((enabled ? 0x80 : 0) | ((range & 7) << 3)),
            static_cast<uint8_t>((use_ms5611 ? 1 : 0) | (cut_on_throttle ? 2 : 0))};
}

std::optional<TVarioConfig> TVarioConfig::Decode(std::span<const uint8_t> q) {
    if (q.size() < kSize) return std::nullopt;
    // The values are matched to members by position, so this order must follow the declaration.
    return TVarioConfig{(q[0] & 0x80) != 0, (q[0] >> 3) & 7, (q[1] & 1) != 0, (q[1] & 2) != 0};
}

std::array<uint8_t, TSoundMixer::kSize> TSoundMixer::Encode() const {
    // Each volume has two bits, 0 to 3: voice 3 with variometer 2 gives 3 | 8 = 0x0B.
    return {static_cast<uint8_t>((voice & 3) | ((variometer & 3) << 2))};
}

std::optional<TSoundMixer> TSoundMixer::Decode(std::span<const uint8_t> q) {
    if (q.size() < kSize) return std::nullopt;
    return TSoundMixer{q[0] & 3, (q[0] >> 2) & 3};
}

std::vector<FieldText> DescribeVarioConfig(std::span<const uint8_t> raw) {
    const std::optional<TVarioConfig> v = TVarioConfig::Decode(raw);
    if (!v) return {};
    return {{"enabled", YesNoText(v->enabled)},
            {"range_m_s", ItemText(kVarioRanges, v->range)},
            {"use_ms5611", YesNoText(v->use_ms5611)},
            {"cut_on_throttle", YesNoText(v->cut_on_throttle)}};
}

std::vector<FieldText> DescribeSoundMixer(std::span<const uint8_t> raw) {
    const std::optional<TSoundMixer> m = TSoundMixer::Decode(raw);
    if (!m) return {};
    return {{"voice_volume", std::to_string(m->voice)},
            {"variometer_volume", std::to_string(m->variometer)}};
}

}  // namespace sky::console
