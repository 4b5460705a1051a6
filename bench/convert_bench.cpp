// Log conversion speed on a generated one-hour flight (36,000 records, every
// telemetry type at 10 Hz, a moving GPS position and some terminal text),
// with every column group and KML. Beside it the floor: the same lines and
// points formatted into memory from values decoded beforehand, without
// reading, decoding or writing files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/generated_flight.h"
#include "flightlog/log_format.h"
#include "flightlog/log_reader.h"
#include "link/capture_port.h"
#include "tracecaster/convert_log.h"

namespace {

constexpr int kHourRecords = 36000;
using sky::bench::TempLog;
using sky::bench::WriteGeneratedLog;

std::filesystem::path WriteHourLog(const char* name, size_t noise) {
    return WriteGeneratedLog(name, kHourRecords, noise);
}

const std::filesystem::path& HourLog() {
    static const TempLog log{WriteHourLog("convert_bench_", 0)};
    return log.path;
}

const std::filesystem::path& DamagedHourLog() {
    static const TempLog log{WriteHourLog("convert_bench_damaged_", 1 << 20)};
    return log.path;
}

sky::trace::ConvertOptions Everything() {
    sky::trace::ConvertOptions o;
    o.groups = {true, true, true, true, true, true, true, true};
    o.kml = true;
    return o;
}

std::filesystem::path OutputBase() {
    return std::filesystem::temp_directory_path() /
           ("convert_bench_out_" + std::to_string(getpid()));
}

void RemoveOutputs(const std::filesystem::path& base) {
    for (const char* suffix : {".csv", ".kml"}) std::filesystem::remove(base.string() + suffix);
}

// The command line's work: map the log, then convert it into staged files
// put in place at the end. With `counted`, the map is taken once beforehand,
// as the window does when the log is chosen, and only the conversion is timed.
void ConvertHour(benchmark::State& state, bool counted) {
    const auto& log = HourLog();
    const auto base = OutputBase();
    const auto map = sky::trace::MapLog(log, false);
    for (auto _ : state) {
        auto result = counted ? sky::trace::ConvertLog(log, *map, base, Everything())
                              : sky::trace::ConvertLogFile(log, base, Everything(), false);
        if (result.records != kHourRecords ||
            result.status != sky::trace::ConvertStatus::finished) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(std::filesystem::file_size(log)));
    state.SetItemsProcessed(state.iterations() * kHourRecords);
    RemoveOutputs(base);
}

void BM_ConvertHour(benchmark::State& state) { ConvertHour(state, false); }
BENCHMARK(BM_ConvertHour)->Unit(benchmark::kMillisecond);

void BM_ConvertHourCounted(benchmark::State& state) { ConvertHour(state, true); }
BENCHMARK(BM_ConvertHourCounted)->Unit(benchmark::kMillisecond);

// The same hour with a megabyte of damage in the middle, salvaged: the hunt
// passes over the damage byte by byte.
void BM_SalvageDamagedHour(benchmark::State& state) {
    const auto& log = DamagedHourLog();
    const auto base = OutputBase();
    for (auto _ : state) {
        auto result = sky::trace::ConvertLogFile(log, base, Everything(), true);
        if (result.records != kHourRecords || result.map.gaps.size() != 1) {
            state.SkipWithError("salvage failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(std::filesystem::file_size(log)));
    RemoveOutputs(base);
}
BENCHMARK(BM_SalvageDamagedHour)->Unit(benchmark::kMillisecond);

// The floor: the same numbers formatted the same way into memory.
void BM_FormatFloor(benchmark::State& state) {
    const auto& log = HourLog();
    std::vector<sky::trace::LogValues> values;
    {
        sky::LogReader reader;
        reader.Open(log);
        sky::trace::LogState decoded;
        sky::trace::LogDecoder decoder(decoded);
        std::vector<uint8_t> payload(sky::kRecordBufferSize);
        sky::LogRecordHeader header;
        for (int k = 0; k < kHourRecords && reader.ReadHeader(header); ++k) {
            values.push_back(decoded.values);
            reader.ReadPayload({payload.data(), header.length});
            decoder.Feed({payload.data(), header.length});
        }
    }
    const auto options = Everything();
    std::vector<char> csv(values.size() * sky::trace::kMaxLineLength);
    std::vector<char> kml(values.size() * sky::trace::kMaxKmlPointLength);
    for (auto _ : state) {
        char* c = csv.data();
        char* m = kml.data();
        int32_t prev_lat = 0, prev_lon = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            const auto& v = values[i];
            c = sky::trace::FormatLine(c, v, static_cast<int32_t>(i), options.groups);
            if (v.lat != 0 && v.lon != 0 && (v.lat != prev_lat || v.lon != prev_lon)) {
                m = sky::trace::FormatKmlPoint(m, v);
            }
            prev_lat = v.lat;
            prev_lon = v.lon;
        }
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(std::filesystem::file_size(log)));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_FormatFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
