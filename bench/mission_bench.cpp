// The mission list rebuild runs on the window thread after every edit; the
// worst case is a walk that the step limit has to stop.
#include <benchmark/benchmark.h>

#include <vector>

#include "mission/mission_text.h"
#include "mission/mission_walk.h"
#include "mission/nmea.h"

namespace {

using namespace sky;
using namespace sky::console;

std::vector<TMissionItem> FullMission() {
    std::vector<TMissionItem> lines;
    // 199 lines and the end marker make 200. Commands cycle through 0 to 4, and p1 climbs by 1000
    // a line, from 550000000 to 550198000, so no position repeats.
    for (int i = 0; i < 199; ++i) {
        lines.push_back({.command = static_cast<uint8_t>(i % 5),
                         .p1 = 550000000 + i * 1000,
                         .p2 = 730000000 + i * 1000,
                         .p3 = 50});
    }
    lines.push_back(mission::EndMarker());
    return lines;
}

void BM_ExpandFullMission(benchmark::State& state) {
    auto lines = FullMission();
    for (auto _ : state) benchmark::DoNotOptimize(ExpandPath(lines, {55, 73}));
}
BENCHMARK(BM_ExpandFullMission);

void BM_ExpandReArmingLoopToStepLimit(benchmark::State& state) {
    // The second command 31 has jump target 1, which as a zero-based index is the first command
    // 31, itself aimed at 0. The loops nest, and the walk keeps returning to the inner jump until
    // the step limit ends it.
    std::vector<TMissionItem> lines = {{.command = 0, .p1 = 550000000, .p2 = 730000000, .p3 = 50},
                                       {.command = 31, .jump_line = 0, .p3 = 2},
                                       {.command = 3, .p1 = 9000, .p2 = 100, .p3 = 1},
                                       {.command = 31, .jump_line = 1, .p3 = 2},
                                       mission::EndMarker()};
    for (auto _ : state) benchmark::DoNotOptimize(ExpandPath(lines, {55, 73}));
}
BENCHMARK(BM_ExpandReArmingLoopToStepLimit)->Unit(benchmark::kMillisecond);

void BM_ListTextsFullMission(benchmark::State& state) {
    auto lines = FullMission();
    for (auto _ : state) {
        // One iteration formats all 200 lines, so the time is per list, not per line.
        for (size_t i = 0; i < lines.size(); ++i) {
            benchmark::DoNotOptimize(MissionLineText(i, lines[i]));
        }
    }
}
BENCHMARK(BM_ListTextsFullMission);

void BM_RmcSentence(benchmark::State& state) {
    // RMC carries positions as degrees and minutes, so 55.0228667 means 55 degrees 1.372 minutes
    // and 73.42785 means 73 degrees 25.671 minutes.
    TNmeaFix fix{55.0228667, 73.42785, true, 36, 90};
    TUtcTime t{2012, 3, 5, 12, 3, 4};
    for (auto _ : state) benchmark::DoNotOptimize(BuildRmcSentence(fix, t));
}
BENCHMARK(BM_RmcSentence);

}  // namespace

BENCHMARK_MAIN();
