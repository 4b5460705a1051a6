// The settings traffic of a start: loads of keys that exist, and saves.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/settings_store.h"

namespace {

class BenchFolder {
public:
    BenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "skybench-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~BenchFolder() { std::filesystem::remove_all(path_); }
    std::string File() const { return (path_ / "tq_data").string(); }

private:
    std::filesystem::path path_;
};

void BM_LoadInt(benchmark::State& state) {
    BenchFolder folder;
    sky::SettingsStore store(folder.File());
    store.OpenStore();
    store.SaveInt("RCrate", 2);
    for (auto _ : state) benchmark::DoNotOptimize(store.LoadInt("RCrate", 0));
}
BENCHMARK(BM_LoadInt);

void BM_SaveInt(benchmark::State& state) {
    BenchFolder folder;
    sky::SettingsStore store(folder.File());
    store.OpenStore();
    int32_t v = 0;
    for (auto _ : state) store.SaveInt("Logfile_num", ++v);
}
BENCHMARK(BM_SaveInt);

void BM_SaveFloat(benchmark::State& state) {
    BenchFolder folder;
    sky::SettingsStore store(folder.File());
    store.OpenStore();
    float v = 55.02286148f;
    for (auto _ : state) store.SaveFloat("Map_home_lat", v += 0.001f);
}
BENCHMARK(BM_SaveFloat);

void BM_OpenStoreExisting(benchmark::State& state) {
    BenchFolder folder;
    sky::SettingsStore store(folder.File());
    store.OpenStore();
    for (auto _ : state) {
        store.OpenStore();
        store.CloseStore();
    }
}
BENCHMARK(BM_OpenStoreExisting);

}  // namespace

BENCHMARK_MAIN();
