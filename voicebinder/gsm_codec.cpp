/*
 * Converts between unsigned 8-bit samples and packed GSM frames, with one libgsm state for each
 * direction. Encode widens samples to signed 16-bit values and Decode narrows them back. Both
 * advance their state with each frame, so the order of calls affects the result.
 */
#include "voicebinder/gsm_codec.h"

#include <gsm.h>

#include <algorithm>
#include <array>
#include <new>

#include "voicebinder/voice_slots.h"

namespace sky::voice {

namespace {

gsm_state* CreateState() {
    gsm_state* state = gsm_create();
    if (!state) throw std::bad_alloc();
    return state;
}

}  // namespace

TGsmCodec::TGsmCodec() : encoder_(CreateState()), decoder_(nullptr) {
    try {
        decoder_ = CreateState();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the encoder must
        // be freed here.
        gsm_destroy(encoder_);
        throw;
    }
}

TGsmCodec::~TGsmCodec() {
    gsm_destroy(encoder_);
    gsm_destroy(decoder_);
}

size_t TGsmCodec::Encode(std::span<const uint8_t> samples, std::vector<uint8_t>& out) {
    // Rounds up: 161 samples make 2 frames, none make 0.
    size_t frames = (samples.size() + kGsmFrameSamples - 1) / kGsmFrameSamples;
    size_t at = out.size();
    out.resize(at + frames * kGsmFrameBytes);
    std::array<gsm_signal, kGsmFrameSamples> block;
    for (size_t f = 0; f < frames; ++f) {
        auto in =
            samples.subspan(f * kGsmFrameSamples,
                            std::min(kGsmFrameSamples, samples.size() - f * kGsmFrameSamples));
        block.fill(0);
        for (size_t i = 0; i < in.size(); ++i) {
            // Moves the midpoint 128 to 0: 0 becomes -32768 and 255 becomes 32512.
            block[i] = static_cast<gsm_signal>((in[i] - 128) * 256);
        }
        gsm_encode(encoder_, block.data(), out.data() + at + f * kGsmFrameBytes);
    }
    return frames;
}

std::vector<uint8_t> TGsmCodec::Decode(std::span<const uint8_t> frames) {
    // Bytes after the last whole frame are ignored.
    size_t count = frames.size() / kGsmFrameBytes;
    std::vector<uint8_t> samples(count * kGsmFrameSamples);
    std::array<gsm_byte, kGsmFrameBytes> frame;
    std::array<gsm_signal, kGsmFrameSamples> block;
    for (size_t f = 0; f < count; ++f) {
        std::copy_n(frames.begin() + f * kGsmFrameBytes, kGsmFrameBytes, frame.begin());
        gsm_decode(decoder_, frame.data(), block.data());
        for (size_t i = 0; i < kGsmFrameSamples; ++i) {
            // 32767 gives 254, 0 gives 127, and -32768 gives -1, which the clamp raises to 0.
            int v = block[i] / 256 + 127;  // division truncates toward zero
            samples[f * kGsmFrameSamples + i] = static_cast<uint8_t>(std::clamp(v, 0, 254));
        }
    }
    return samples;
}

}  // namespace sky::voice
