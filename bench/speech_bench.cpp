// CPU time to speak one callout into memory (the worker thread's share of a
// callout); each text of the table is one case.
#include <benchmark/benchmark.h>

#include "console/callouts.h"
#include "platform/speech_synth.h"

namespace {

void BM_SpeakCallout(benchmark::State& state) {
    static sky::SpeechSynth synth;
    std::string error;
    if (!synth.Open(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string text = sky::console::SampleCalloutTexts()[size_t(state.range(0))];
    state.SetLabel(text);
    for (auto _ : state) benchmark::DoNotOptimize(synth.Speak(text));
}
BENCHMARK(BM_SpeakCallout)
    ->DenseRange(0, int(sky::console::SampleCalloutTexts().size()) - 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
