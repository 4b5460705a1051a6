#pragma once
// One audio output for 8 kHz, unsigned 8-bit, mono samples over the SDL2
// audio queue. Playback never blocks: Play queues a buffer and Finished tells
// when all of it has been handed to the device.

#include <cstdint>
#include <span>
#include <string>

namespace sky {

class AudioOut {
public:
    AudioOut() = default;
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    // Opens the default output; on failure returns false with SDL's reason.
    bool Open(std::string* error);
    void Close();
    bool IsOpen() const { return device_ != 0; }

    // Replaces whatever is still playing with these samples.
    bool Play(std::span<const uint8_t> samples);
    bool Finished() const;

private:
    uint32_t device_ = 0;
};

}  // namespace sky
