/*
 * Plays samples by pushing them into SDL's queue. Open starts the audio subsystem, then the
 * device; Close ends them in reverse order. A nonzero device_ marks the output as open, and the
 * other methods go by it.
 */
#include "platform/audio_out.h"

#include <SDL.h>

#include "platform/sdl_subsystem.h"

namespace sky {

AudioOut::~AudioOut() { Close(); }

bool AudioOut::Open(std::string* error, AudioFormat format) {
    if (IsOpen()) return true;
    if (!StartSdlSubsystem(SDL_INIT_AUDIO)) {
        if (error) *error = SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = format.rate;
    want.format = format.signed16 ? AUDIO_S16SYS : AUDIO_U8;
    want.channels = 1;
    want.samples = 512;
    want.callback = nullptr;  // queue mode
    SDL_AudioSpec have{};
    // The last 0 allows no format changes, so SDL converts from the wanted format itself and have
    // need not be read.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        if (error) *error = SDL_GetError();
        // Close does nothing while device_ is 0, so the subsystem started above is ended here.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioOut::Close() {
    if (!IsOpen()) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioOut::Play(std::span<const uint8_t> samples) {
    if (!IsOpen()) return false;
    SDL_ClearQueuedAudio(device_);
    if (samples.empty()) return true;
    // SDL copies the bytes, so the caller's buffer may go once this returns.
    return SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size())) == 0;
}

bool AudioOut::Play(std::span<const int16_t> samples) {
    return Play(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(samples.data()),
                                         samples.size_bytes()));
}

bool AudioOut::Finished() const { return !IsOpen() || SDL_GetQueuedAudioSize(device_) == 0; }

}  // namespace sky
