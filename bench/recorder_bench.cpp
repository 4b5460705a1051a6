// The recorder's cost per 100 ms tick on a real file: one write of the tick's
// record, and the flush to the disk every tenth tick. Beside it the catch-up
// after a full disk: ten minutes of owed empty records written in one go.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "flightlog/log_recorder.h"
#include "flightlog/log_writer.h"
#include "tests/support/temp_folder.h"

namespace {

// A busy link: about 1.2 kB/s of telemetry, 120 bytes per tick.
void BM_RecordingTick(benchmark::State& state) {
    sky::test::TempFolder folder;
    sky::LogRecorder recorder(folder.path(), [](std::span<const uint8_t>) {});
    const std::vector<uint8_t> bytes(120, 0x5A);
    recorder.Record();
    for (auto _ : state) {
        recorder.OfferBytes(bytes);
        recorder.Tick();
    }
    recorder.Stop();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordingTick);

void BM_CatchUpAfterFullDisk(benchmark::State& state) {
    sky::test::TempFolder folder;
    const auto path = folder.path() / "catch_up.qlog";
    const std::vector<uint8_t> bytes(120, 0x5A);
    const auto owed = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
        state.ResumeTiming();
        benchmark::DoNotOptimize(sky::AppendLogRecords(fd, owed, bytes));
        state.PauseTiming();
        close(fd);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CatchUpAfterFullDisk)->Arg(6000);

}  // namespace

BENCHMARK_MAIN();
