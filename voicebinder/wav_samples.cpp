#include "voicebinder/wav_samples.h"

namespace sky::voice {

WavCheck CheckWav(std::span<const uint8_t> file) {
    if (file.size() < kWavMinBytes) return WavCheck::too_small;
    // Format chunk size, channel count, sample rate 8000, bits per sample,
    // each by its low byte.
    bool format_ok = (file[16] == 18 || file[16] == 16) && file[22] == 1 && file[24] == 0x40 &&
                     file[25] == 0x1F && file[34] == 8;
    if (!format_ok) return WavCheck::invalid_format;
    if (file.size() <= kWavUnusedBytes) return WavCheck::too_small;
    return WavCheck::ok;
}

std::span<const uint8_t> WavSamples(std::span<const uint8_t> file) {
    if (file.size() <= kWavUnusedBytes) return {};
    return file.subspan(kWavSampleStart, file.size() - kWavUnusedBytes);
}

}  // namespace sky::voice
