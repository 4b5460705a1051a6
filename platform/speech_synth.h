#pragma once
// Text to speech into memory with the eSpeak NG library: no speech daemon
// and no sound device, the samples come back in a buffer for our own audio
// output. The library itself is started once for the process and shared:
// any number of SpeechSynth may exist, and their calls take turns.

#include <cstdint>
#include <string>
#include <vector>

namespace sky {

class SpeechSynth {
public:
    SpeechSynth() = default;
    ~SpeechSynth();
    SpeechSynth(const SpeechSynth&) = delete;
    SpeechSynth& operator=(const SpeechSynth&) = delete;

    // Loads the voice data; on failure returns false with the reason.
    bool Open(std::string* error);
    void Close();
    bool IsOpen() const { return rate_ != 0; }
    // Samples per second of what Speak returns (signed 16-bit mono).
    int sample_rate() const { return rate_; }

    // The spoken text at `volume` percent (0..100); empty when closed or on failure.
    std::vector<int16_t> Speak(const std::string& text, int volume = 100);

private:
    int rate_ = 0;
};

}  // namespace sky
