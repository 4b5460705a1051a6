/*
 * Checks how recordings are accepted and where their samples lie, by cutting a good file to length
 * and changing at most one header byte. Format is judged before missing samples: 60 bytes with two
 * channels is an invalid format, not too small.
 */
#include "voicebinder/wav_samples.h"

#include <gtest/gtest.h>

#include "tests/voicebinder/voice_fixture.h"

namespace sky::voice {
namespace {

TEST(WavSamples, HeaderChecksAndSizeLimits) {
    struct Case {
        const char* what;
        size_t size;    // whole file, built from a good header
        int byte = -1;  // header byte to change
        uint8_t value = 0;
        WavCheck expect;
        size_t samples = 0;
    };
    // The sample count is the file size less 58 bytes before the samples and 12 after: 71 gives 1
    // and 400 gives 330.
    const Case cases[] = {
        {"49 bytes", 49, -1, 0, WavCheck::too_small},
        {"50 bytes, no samples", 50, -1, 0, WavCheck::too_small},
        {"70 bytes, no samples", 70, -1, 0, WavCheck::too_small},
        {"71 bytes, one sample", 71, -1, 0, WavCheck::ok, 1},
        {"format chunk of 16", 400, 16, 16, WavCheck::ok, 330},
        {"format chunk of 20", 400, 16, 20, WavCheck::invalid_format},
        {"two channels", 400, 22, 2, WavCheck::invalid_format},
        {"11025 per second", 400, 24, 0x11, WavCheck::invalid_format},
        {"16000 per second", 400, 25, 0x3E, WavCheck::invalid_format},
        {"16 bits", 400, 34, 16, WavCheck::invalid_format},
        {"short file with bad header", 60, 22, 2, WavCheck::invalid_format},
    };
    for (const Case& c : cases) {
        auto file = test::MakeWav(std::vector<uint8_t>(400, 128));
        // Cutting leaves the data chunk's stored length at 400, so the count expected below cannot
        // come from that field.
        file.resize(c.size);
        if (c.byte >= 0) file[static_cast<size_t>(c.byte)] = c.value;
        EXPECT_EQ(CheckWav(file), c.expect) << c.what;
        if (c.expect == WavCheck::ok) {
            auto samples = WavSamples(file);
            EXPECT_EQ(samples.size(), c.samples) << c.what;
            EXPECT_EQ(samples.data(), file.data() + 58) << c.what;
        }
    }
}

}  // namespace
}  // namespace sky::voice
