#pragma once
// The few header bytes the editor tests in a WAV recording and where its
// samples are: 8 kHz, 8-bit, mono PCM with the samples from byte 58 on and
// the last 12 bytes of the file left out.

#include <cstdint>
#include <span>

namespace sky::voice {

enum class WavCheck { ok, too_small, invalid_format };

inline constexpr size_t kWavMinBytes = 50;
inline constexpr size_t kWavSampleStart = 58;
inline constexpr size_t kWavUnusedBytes = 70;  // file size - 70 = sample count
// Over two hours of 8 kHz audio; anything larger is not a spoken phrase.
inline constexpr uint64_t kMaxWavBytes = uint64_t{64} << 20;

// A file of 50 to 70 bytes with a good header holds no samples and counts as
// too small; nothing beyond the file is ever read.
WavCheck CheckWav(std::span<const uint8_t> file);

// The unsigned 8-bit samples of a file that passed CheckWav.
std::span<const uint8_t> WavSamples(std::span<const uint8_t> file);

}  // namespace sky::voice
