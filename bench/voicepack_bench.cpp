// Compiling a full voice pack: 65 slots of 10 s of 8 kHz audio each, read
// from WAV files and GSM-encoded. The realtime factor is seconds of audio
// compiled per second of wall time.
#include <benchmark/benchmark.h>

#include "tests/voicebinder/voice_fixture.h"
#include "voicebinder/voice_compiler.h"

namespace {

constexpr size_t kSlotSeconds = 10;
constexpr size_t kSlotSamples = kSlotSeconds * 8000;

void BM_CompileFullVoicePack(benchmark::State& state) {
    sky::voice::test::TempFolder dir;
    sky::voice::VoiceSlotPaths paths;
    for (int k = 0; k < sky::voice::kVoiceSlotCount; ++k) {
        paths[static_cast<size_t>(k)] = dir.Write(
            "slot" + std::to_string(k) + ".wav",
            sky::voice::test::MakeWav(sky::voice::test::TestSamples(kSlotSamples, k + 1)));
    }
    sky::voice::TGsmCodec codec;
    for (auto _ : state) {
        sky::voice::TCompileResult result = sky::voice::CompileVoicePack(paths, "Bench", codec);
        if (!result.ok) state.SkipWithError(result.error.c_str());
        benchmark::DoNotOptimize(result.image.data());
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(double(kSlotSeconds * sky::voice::kVoiceSlotCount),
                           benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CompileFullVoicePack)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
