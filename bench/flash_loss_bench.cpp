// Flash uploads over a link that loses frames by chance both ways (the
// simulated board's --lose-one-in), each read back and compared, as the
// station runs them: how many runs of a seeded series end verified. The
// clock is stepped, so a run costs only its computing. The counters are the
// figures: `verified` of `runs`, `wrong` (verified, yet the board's saved
// image differs: must stay 0) and the simulated seconds of a run.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "tests/support/flash_conversation.h"
#include "tests/support/temp_folder.h"

namespace {

using sky::FlashArea;
using Bytes = std::vector<uint8_t>;

Bytes Contents(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 300 + 1);
    return b;
}

Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Ten seeded runs per iteration; range(0) is N of "one frame in N lost".
void UploadSeries(benchmark::State& state, FlashArea area, size_t size) {
    sky::test::TempFolder folder;
    const Bytes contents = Contents(size);
    Bytes stored = contents;
    stored.resize((size + 127) / 128 * 128, 0xFF);
    uint32_t seed = 0;
    int runs = 0, verified = 0, wrong = 0;
    uint64_t sim_ms = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            sky::sim::BoardOptions options;
            options.faults.lose_one_in = static_cast<uint32_t>(state.range(0));
            options.faults.seed = ++seed;
            const std::string image = folder.File("board-" + std::to_string(seed) + ".bin");
            (area == FlashArea::voice_pack ? options.voice_image_path : options.script_image_path) =
                image;
            sky::test::FlashConversation s(options);
            s.Upload(area, contents);
            ++runs;
            sim_ms += s.now;
            if (s.check.outcome() == sky::TFlashUploadCheck::Outcome::ok) {
                ++verified;
                if (FileBytes(image) != stored) ++wrong;
            }
        }
    }
    state.counters["runs"] = runs;
    state.counters["verified"] = verified;
    state.counters["wrong"] = wrong;
    state.counters["sim_s_per_run"] = runs == 0 ? 0.0 : double(sim_ms) / 1000.0 / runs;
}

void BM_VoicePack65KBLossyUpload(benchmark::State& state) {
    UploadSeries(state, FlashArea::voice_pack, 65 * 1024);
}
BENCHMARK(BM_VoicePack65KBLossyUpload)
    ->Arg(50)
    ->Arg(20)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_Script3KBLossyUpload(benchmark::State& state) {
    UploadSeries(state, FlashArea::script, 3400);
}
BENCHMARK(BM_Script3KBLossyUpload)->Arg(50)->Arg(20)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
