// Arbitrary bytes as the configuration blocks and camera mount pieces the
// board reports: every decoder and every field description stays inside the
// bytes, and what the tabs write back from a decoded block decodes the same.
#include <cstddef>
#include <cstdint>
#include <span>

#include "config/config_registry.h"
#include "config/osd_config.h"
#include "config/ptr_blocks.h"
#include "config/sound_config.h"
#include "config/tracker_config.h"

namespace {

// Decoding what was encoded from a decoded block gives that block again; for
// raw images the bytes themselves come back.
template <typename Block>
void RoundTrip(std::span<const uint8_t> bytes, bool raw_image) {
    const auto decoded = Block::Decode(bytes);
    if (bytes.size() < Block::kSize) {
        if (decoded) __builtin_trap();
        return;
    }
    if (!decoded) __builtin_trap();
    const auto encoded = decoded->Encode();
    if (Block::Decode(encoded) != decoded) __builtin_trap();
    if (raw_image && !std::equal(encoded.begin(), encoded.end(), bytes.begin())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sky::console;
    const std::span<const uint8_t> bytes(data, size);
    RoundTrip<TOsdConfig>(bytes, false);
    RoundTrip<TVarioConfig>(bytes, false);
    RoundTrip<TSoundMixer>(bytes, false);
    RoundTrip<TTrackerConfig>(bytes, true);
    RoundTrip<TPtrControl>(bytes, false);
    RoundTrip<TPtrAxis>(bytes, true);
    if (TPtrStatus::Decode(bytes).has_value() != (size >= TPtrStatus::kSize)) __builtin_trap();
    for (const ConfigBlockInfo& info : ConfigBlocks()) {
        for (const FieldText& f : DescribeFields(info, bytes)) {
            if (f.name.empty() || f.name.find(' ') != std::string::npos) __builtin_trap();
        }
    }
    return 0;
}
