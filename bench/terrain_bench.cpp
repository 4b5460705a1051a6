// Elevation lookups from a mapped 1 arc-second tile and the profile of a
// 200-line mission sampled every 30 m, as the mission window rebuilds it
// after every edit.
#include <benchmark/benchmark.h>

#include <random>

#include "bench/terrain_fixture.h"
#include "mission/terrain_profile.h"

namespace {

using namespace sky;
using namespace sky::console;

void BM_ElevationLookup(benchmark::State& state) {
    bench::TerrainFixture fixture;
    TElevationFolder folder(fixture.folder.path().string());
    std::mt19937 random(7);
    std::uniform_real_distribution<double> within(0.0, 1.0);
    std::vector<TLatLon> points(4096);
    for (TLatLon& p : points) p = {55 + within(random), 73 + within(random)};
    folder.HeightAt(points[0]);  // mapped once, before the timing
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(folder.HeightAt(points[i++ & 4095]));
    }
}
BENCHMARK(BM_ElevationLookup);

void BM_Profile200Lines(benchmark::State& state) {
    bench::TerrainFixture fixture;
    TElevationFolder folder(fixture.folder.path().string());
    size_t samples = 0;
    for (auto _ : state) {
        TTerrainProfile profile = BuildTerrainProfile(fixture.lines, fixture.home, folder);
        samples = profile.samples.size();
        benchmark::DoNotOptimize(profile);
    }
    state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_Profile200Lines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
