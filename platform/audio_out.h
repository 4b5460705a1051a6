#pragma once
// One mono audio output over the SDL2 audio queue: 8 kHz unsigned 8-bit
// samples by default (voice recordings), or signed 16-bit ones at a rate of
// the caller's (speech). Playback never blocks: Play queues a buffer and
// Finished tells when all of it has been handed to the device.

#include <cstdint>
#include <span>
#include <string>

namespace sky {

struct AudioFormat {
    int rate = 8000;
    bool signed16 = false;  // signed 16-bit samples instead of unsigned 8-bit
};

class AudioOut {
public:
    AudioOut() = default;
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    // Opens the default output; on failure returns false with SDL's reason.
    bool Open(std::string* error, AudioFormat format = {});
    void Close();
    bool IsOpen() const { return device_ != 0; }

    // Replaces whatever is still playing with these samples.
    bool Play(std::span<const uint8_t> samples);
    bool Play(std::span<const int16_t> samples);
    bool Finished() const;

private:
    uint32_t device_ = 0;
};

}  // namespace sky
