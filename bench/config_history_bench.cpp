// The configuration history with a full board (200 snapshots): a whole read
// that finds the same configuration, one that stores a new snapshot and
// trims, the list the history window shows, and fields taken one by one.
#include <benchmark/benchmark.h>

#include "config/config_history.h"
#include "store/settings_store.h"
#include "tests/support/temp_folder.h"

namespace {

using sky::console::ConfigHistory;
using sky::console::TConfigSnapshot;

// Builds a snapshot with one block for each entry of ConfigBlocks, filled with 7. The variant goes
// into bytes 16 and 17 of the first block, high byte first (1000 gives 3 and 232), so variants
// from 0 to 65535 all differ.
TConfigSnapshot Config(int variant) {
    TConfigSnapshot c;
    for (const sky::console::ConfigBlockInfo& info : sky::console::ConfigBlocks()) {
        c.blocks.push_back({info.key, std::vector<uint8_t>(sky::console::BlockSize(info.key), 7)});
    }
    c.blocks[0].raw[16] = static_cast<uint8_t>(variant >> 8);
    c.blocks[0].raw[17] = static_cast<uint8_t>(variant);
    return c;
}

// Members are built in this order and destroyed in reverse, so the folder outlives the store that
// has its file there, and the store outlives the history built on it.
struct FullHistory {
    sky::test::TempFolder folder;
    sky::SettingsStore store{folder.File("tq_data")};
    ConfigHistory history{store};
    FullHistory() {
        store.OpenStore();
        for (int i = 0; i < sky::console::kSnapshotsPerBoard; ++i) {
            history.Record(sky::console::kUnknownBoard, {2, 0, 6088}, Config(i));
        }
    }
};

void BM_RecordSeenAgain(benchmark::State& state) {
    FullHistory full;
    // The last variant the constructor recorded, so each round offers the configuration that was
    // stored most recently.
    const TConfigSnapshot same = Config(sky::console::kSnapshotsPerBoard - 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            full.history.Record(sky::console::kUnknownBoard, {2, 0, 6088}, same));
    }
}
BENCHMARK(BM_RecordSeenAgain);

void BM_RecordNewAndTrim(benchmark::State& state) {
    FullHistory full;
    // Starts well above the variants the constructor recorded, and is raised before each use, so
    // the first round records 1001 and no round repeats the one before.
    int variant = 1000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            full.history.Record(sky::console::kUnknownBoard, {2, 0, 6088}, Config(++variant)));
    }
}
BENCHMARK(BM_RecordNewAndTrim);

void BM_ListWithSummaries(benchmark::State& state) {
    FullHistory full;
    for (auto _ : state) {
        benchmark::DoNotOptimize(full.history.List(sky::console::kUnknownBoard));
    }
}
BENCHMARK(BM_ListWithSummaries)->Unit(benchmark::kMillisecond);

// The two snapshots differ in bytes 0, 4, 16 and 17 of the first block, while the call names just
// two fields of that block.
void BM_PatchTwoFields(benchmark::State& state) {
    TConfigSnapshot board = Config(1), snapshot = Config(5000);
    board.blocks[0].raw[0] = 54;
    snapshot.blocks[0].raw[0] = 70;
    board.blocks[0].raw[4] = 0x01;
    snapshot.blocks[0].raw[4] = 0x82;
    const sky::BlockKey general = board.blocks[0].key;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sky::console::PatchFields(
            board, snapshot, {{general, "target_speed_kmh"}, {general, "rtb_jittery_rc"}}));
    }
}
BENCHMARK(BM_PatchTwoFields);

}  // namespace
BENCHMARK_MAIN();
