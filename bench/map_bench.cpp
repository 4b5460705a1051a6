// The map's tile lookups on a real database of at least 10,000 tiles per
// table: one lookup inside a redraw's read transaction, one without, the nine
// lookups of a redraw, and a lookup with its BLOB read.
#include <benchmark/benchmark.h>

#include "bench/tile_db_fixture.h"

namespace {

using sky::TileAddress;
using sky::TileCache;
using sky::TileLayer;

sky::bench::TileDbFixture& SharedDb() {
    static sky::bench::TileDbFixture db;
    return db;
}

// The nine tiles of a view around the block's centre.
TileAddress ViewTile(int k) {
    const TileAddress c = SharedDb().Centre();
    return {c.x + k / 3 - 1, c.y + k % 3 - 1, c.z};
}

void BM_FindTileInBatch(benchmark::State& state) {
    TileCache& cache = SharedDb().cache();
    TileCache::ReadBatch batch(cache);
    int k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.FindTile(TileLayer::kSatellite, ViewTile(k)));
        k = (k + 1) % 9;
    }
}
BENCHMARK(BM_FindTileInBatch);

void BM_FindTileAlone(benchmark::State& state) {
    TileCache& cache = SharedDb().cache();
    int k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.FindTile(TileLayer::kSatellite, ViewTile(k)));
        k = (k + 1) % 9;
    }
}
BENCHMARK(BM_FindTileAlone);

void BM_NineLookupsOfARedraw(benchmark::State& state) {
    TileCache& cache = SharedDb().cache();
    for (auto _ : state) {
        TileCache::ReadBatch batch(cache);
        for (int k = 0; k < 9; ++k) {
            benchmark::DoNotOptimize(cache.FindTile(TileLayer::kSatellite, ViewTile(k)));
        }
    }
    state.SetItemsProcessed(state.iterations() * 9);
}
BENCHMARK(BM_NineLookupsOfARedraw);

void BM_FindAndReadTileInBatch(benchmark::State& state) {
    TileCache& cache = SharedDb().cache();
    TileCache::ReadBatch batch(cache);
    int k = 0;
    for (auto _ : state) {
        const int64_t row = cache.FindTile(TileLayer::kSatellite, ViewTile(k));
        benchmark::DoNotOptimize(cache.ReadTile(TileLayer::kSatellite, row));
        k = (k + 1) % 9;
    }
}
BENCHMARK(BM_FindAndReadTileInBatch);

void BM_FindMissingTileInBatch(benchmark::State& state) {
    TileCache& cache = SharedDb().cache();
    TileCache::ReadBatch batch(cache);
    const TileAddress outside{0, 0, SharedDb().Centre().z};
    for (auto _ : state) benchmark::DoNotOptimize(cache.FindTile(TileLayer::kOverlay, outside));
}
BENCHMARK(BM_FindMissingTileInBatch);

}  // namespace

BENCHMARK_MAIN();
