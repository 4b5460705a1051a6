// Speech into memory: every text the station speaks becomes a buffer of
// plausible length and loudness without clipping, off the calling thread too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>

#include "console/callouts.h"
#include "platform/speech_synth.h"
#include "platform/speech_worker.h"

namespace sky {
namespace {

int Peak(const std::vector<int16_t>& samples) {
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(int{s}));
    return peak;
}

TEST(SpeechSynthTest, EveryCalloutTextIsSpokenIntoABuffer) {
    SpeechSynth synth;
    std::string error;
    ASSERT_TRUE(synth.Open(&error)) << error;
    ASSERT_GT(synth.sample_rate(), 8000);
    for (const std::string& text : console::SampleCalloutTexts()) {
        const std::vector<int16_t> samples = synth.Speak(text);
        const double seconds = double(samples.size()) / synth.sample_rate();
        // A short phrase: somewhere between a syllable and a long sentence.
        EXPECT_GT(seconds, 0.3) << text;
        EXPECT_LT(seconds, 4.0) << text;
        EXPECT_GT(seconds, 0.03 * double(text.size())) << text;
        const int peak = Peak(samples);
        EXPECT_GT(peak, 4000) << text;   // heard, not a whisper
        EXPECT_LT(peak, 32767) << text;  // and never cut off at full scale
    }
}

TEST(SpeechSynthTest, VolumeScalesTheSpeechAndClosedSaysNothing) {
    SpeechSynth synth;
    EXPECT_TRUE(synth.Speak("Armed").empty());
    std::string error;
    ASSERT_TRUE(synth.Open(&error)) << error;
    const int full = Peak(synth.Speak("Armed", 100));
    const int half = Peak(synth.Speak("Armed", 50));
    EXPECT_LT(half, full * 3 / 4);
    EXPECT_GT(half, full / 4);
    EXPECT_TRUE(synth.Speak("").empty());
}

TEST(SpeechWorkerTest, TextsComeBackSpokenFromTheWorkerThread) {
    std::promise<SpokenText> result;
    std::thread::id worker_thread;
    SpeechWorker worker([&](SpokenText spoken) {
        worker_thread = std::this_thread::get_id();
        result.set_value(std::move(spoken));
    });
    worker.Speak("Link lost", 80);
    const SpokenText spoken = result.get_future().get();
    EXPECT_EQ(spoken.text, "Link lost");
    EXPECT_TRUE(spoken.error.empty()) << spoken.error;
    EXPECT_GT(spoken.samples.size(), size_t(spoken.sample_rate) / 4);
    EXPECT_NE(worker_thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace sky
