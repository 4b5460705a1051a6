// Feeds arbitrary bytes to the voice pack readers: the pack image with its
// header and slot checks, slot decoding, the WAV checks. A slot the checks
// pass must lie whole inside the image, behind the header, in whole frames,
// and share no byte with another such slot.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "voicebinder/gsm_codec.h"
#include "voicebinder/voice_pack.h"
#include "voicebinder/wav_samples.h"

namespace {

using namespace sky::voice;

uint64_t EndOf(const TVoiceSlotEntry& e) { return uint64_t{e.offset} + e.size; }

bool Sound(const TVoiceSlotView& s) { return s.in_table && s.entry.size > 0 && s.problem.empty(); }

void CheckSoundSlots(std::span<const uint8_t> image, const TVoicePackView& view) {
    for (int a = 0; a < kVoiceSlotCount; ++a) {
        const TVoiceSlotView& s = view.entries[static_cast<size_t>(a)];
        if (!Sound(s)) continue;
        if (s.entry.offset < kVoiceHeaderSize || EndOf(s.entry) > image.size() ||
            s.entry.size % kGsmFrameBytes != 0 || VoiceSlotFrames(image, s).size() != s.entry.size)
            __builtin_trap();
        for (int b = a + 1; b < kVoiceSlotCount; ++b) {
            const TVoiceSlotView& t = view.entries[static_cast<size_t>(b)];
            if (Sound(t) && s.entry.offset < EndOf(t.entry) && t.entry.offset < EndOf(s.entry))
                __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TGsmCodec codec;
    std::span<const uint8_t> bytes(data, size);

    TVoicePackView view = ReadVoicePack(bytes);
    CheckSoundSlots(bytes, view);
    DescribeVoicePackProblems(view);
    for (int k = 0; k < kVoiceSlotCount; ++k) {
        VoiceSlotProblem(view, k);
        codec.Decode(VoiceSlotFrames(bytes, view.entries[static_cast<size_t>(k)]));
    }

    if (CheckWav(bytes) == WavCheck::ok) {
        std::vector<uint8_t> frames;
        codec.Encode(WavSamples(bytes), frames);
    }
    return 0;
}
