// Feeds arbitrary bytes to every reader of outside voice pack input: the pack
// image and its slot table, slot decoding, the WAV checks, the list file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "voicebinder/gsm_codec.h"
#include "voicebinder/voice_list.h"
#include "voicebinder/voice_pack.h"
#include "voicebinder/wav_samples.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static sky::TGsmCodec codec;
    std::span<const uint8_t> bytes(data, size);

    sky::TVoicePackView view = sky::ReadVoicePack(bytes);
    sky::DescribeVoicePackProblems(view);
    for (int k = 0; k < sky::kVoiceSlotCount; ++k) {
        sky::VoiceSlotProblem(view, k);
        codec.Decode(sky::VoiceSlotFrames(bytes, view.entries[static_cast<size_t>(k)]));
    }

    if (sky::CheckWav(bytes) == sky::WavCheck::ok) {
        std::vector<uint8_t> frames;
        codec.Encode(sky::WavSamples(bytes), frames);
    }

    sky::ParseVoiceList(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
