#include "link/config_memory.h"

#include <algorithm>
#include <iterator>

namespace sky {
namespace {

struct KeptBlock {
    BlockKey key;
    size_t size;
};

// Every block the link keeps, with its layout size.
constexpr KeptBlock kKept[] = {
    {{BlockFamily::kConfig, 2}, 21},   // general settings
    {{BlockFamily::kConfig, 3}, 1},    // flight-mode channel
    {{BlockFamily::kConfig, 4}, 2},    // flight-mode switch position and its mode
    {{BlockFamily::kConfig, 10}, 11},  // antenna tracker
    {{BlockFamily::kConfig, 60}, 86},  // custom airframe (block 69 reports its trims)
    {{BlockFamily::kConfig, 70}, 6},   // OSD display
    {{BlockFamily::kConfig, 80}, 2},   // audio variometer
    {{BlockFamily::kConfig, 90}, 1},   // sound mixer
    {{BlockFamily::kCamera, 0}, 4},    // camera mount control
    {{BlockFamily::kCamera, 1}, 8},    // pan axis
    {{BlockFamily::kCamera, 2}, 8},    // tilt axis
    {{BlockFamily::kCamera, 3}, 8},    // roll axis
    {{BlockFamily::kCamera, 4}, 10},   // camera mount status, five big-endian words
    // Take-off and landing; the current model's reverse flags and gains.
    {{BlockFamily::kAtol, 0}, 12},
    {{BlockFamily::kBoardConfig, 0}, 6},
};

static_assert(std::size(kKept) == TConfigMemory::kBlockCount);

}  // namespace

std::string BlockKeyText(BlockKey key) {
    std::string text = std::to_string(static_cast<int>(key.family));
    // The take-off/landing and board configuration messages carry one block each.
    if (key.family == BlockFamily::kConfig || key.family == BlockFamily::kCamera) {
        text += "/" + std::to_string(key.id);
    }
    return text;
}

int TConfigMemory::Index(BlockKey key) {
    const auto it = std::find_if(std::begin(kKept), std::end(kKept),
                                 [key](const KeptBlock& k) { return k.key == key; });
    return it == std::end(kKept) ? -1 : static_cast<int>(it - std::begin(kKept));
}

size_t TConfigMemory::Size(BlockKey key) {
    const int i = Index(key);
    return i < 0 ? 0 : kKept[i].size;
}

std::span<const uint8_t> TConfigMemory::Get(BlockKey key) const {
    const int i = Index(key);
    if (i < 0) return {};
    return std::span<const uint8_t>(slots_[i].bytes).first(kKept[i].size);
}

std::span<uint8_t> TConfigMemory::Edit(BlockKey key) {
    const int i = Index(key);
    if (i < 0) return {};
    return std::span<uint8_t>(slots_[i].bytes).first(kKept[i].size);
}

uint32_t TConfigMemory::Reports(BlockKey key) const {
    const int i = Index(key);
    return i < 0 ? 0 : slots_[i].reports;
}

bool TConfigMemory::Store(BlockKey key, std::span<const uint8_t> bytes) {
    const int i = Index(key);
    if (i < 0 || bytes.size() < kKept[i].size) return false;
    std::copy_n(bytes.begin(), kKept[i].size, slots_[i].bytes.begin());
    ++slots_[i].reports;
    return true;
}

}  // namespace sky
