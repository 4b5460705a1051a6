#include "platform/speech_synth.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <mutex>

namespace sky {
namespace {

// Collects what the library hands out during one synchronous Speak.
int Collect(short* wav, int count, espeak_EVENT* events) {
    if (wav == nullptr || count <= 0 || events == nullptr) return 0;
    auto* out = static_cast<std::vector<int16_t>*>(events->user_data);
    if (out != nullptr) out->insert(out->end(), wav, wav + count);
    return 0;
}

// Our 100 % is the library's normal level: its peaks stay well inside 16
// bits, where its louder settings clip the loudest vowels.
constexpr int kFullVolume = 100;

// The library keeps global state and cannot be started a second time after
// it was ended, so it is started once for the process, kept, and used by one
// caller at a time.
std::mutex library_mutex;
int library_rate = 0;  // 0: not started yet
std::string library_error;

}  // namespace

SpeechSynth::~SpeechSynth() { Close(); }

bool SpeechSynth::Open(std::string* error) {
    if (IsOpen()) return true;
    std::lock_guard lock(library_mutex);
    if (library_rate == 0 && library_error.empty()) {
        // Synchronous: Speak returns when the whole text is in the buffer,
        // and the library opens no sound device of its own.
        const int rate =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (rate <= 0) {
            library_error = "the eSpeak NG voice data cannot be loaded";
        } else if (espeak_SetVoiceByName("en") != EE_OK) {
            library_error = "the eSpeak NG English voice is missing";
        } else {
            espeak_SetSynthCallback(Collect);
            espeak_SetParameter(espeakRATE, espeakRATE_NORMAL, 0);
            library_rate = rate;
        }
    }
    if (library_rate == 0) {
        if (error) *error = library_error;
        return false;
    }
    rate_ = library_rate;
    return true;
}

void SpeechSynth::Close() { rate_ = 0; }

std::vector<int16_t> SpeechSynth::Speak(const std::string& text, int volume) {
    std::vector<int16_t> samples;
    if (!IsOpen() || text.empty()) return samples;
    std::lock_guard lock(library_mutex);
    espeak_SetParameter(espeakVOLUME, std::clamp(volume, 0, 100) * kFullVolume / 100, 0);
    const espeak_ERROR result = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8, nullptr, &samples);
    if (result != EE_OK) samples.clear();
    return samples;
}

}  // namespace sky
