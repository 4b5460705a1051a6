// The settings traffic of a start: loads of keys that exist, and saves.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/settings_store.h"
#include "tests/support/temp_folder.h"

namespace {

// The key is saved before the loop and the fallback passed is 0 while the stored value is 2, so
// the timed loads look up a key that exists.
void BM_LoadInt(benchmark::State& state) {
    sky::test::TempFolder folder;
    sky::SettingsStore store(folder.File("tq_data"));
    store.OpenStore();
    store.SaveInt("RCrate", 2);
    for (auto _ : state) benchmark::DoNotOptimize(store.LoadInt("RCrate", 0));
}
BENCHMARK(BM_LoadInt);

void BM_SaveInt(benchmark::State& state) {
    sky::test::TempFolder folder;
    sky::SettingsStore store(folder.File("tq_data"));
    store.OpenStore();
    int32_t v = 0;
    // Incrementing first hands over a new value on each pass, starting at 1, so no save repeats
    // the value before it.
    for (auto _ : state) store.SaveInt("Logfile_num", ++v);
}
BENCHMARK(BM_SaveInt);

void BM_SaveFloat(benchmark::State& state) {
    sky::test::TempFolder folder;
    sky::SettingsStore store(folder.File("tq_data"));
    store.OpenStore();
    float v = 55.02286148f;
    // Floats near 55 lie about 0.000004 apart, so adding 0.001 really changes the value to be
    // saved.
    for (auto _ : state) store.SaveFloat("Map_home_lat", v += 0.001f);
}
BENCHMARK(BM_SaveFloat);

void BM_OpenStoreExisting(benchmark::State& state) {
    sky::test::TempFolder folder;
    sky::SettingsStore store(folder.File("tq_data"));
    store.OpenStore();
    // Each pass times an open together with its close.
    for (auto _ : state) {
        store.OpenStore();
        store.CloseStore();
    }
}
BENCHMARK(BM_OpenStoreExisting);

}  // namespace

BENCHMARK_MAIN();
