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

#include "flightlog/log_format.h"
#include "flightlog/log_reader.h"
#include "link/capture_port.h"
#include "tracecaster/convert_log.h"

namespace {

constexpr int kHourRecords = 36000;

void Put16(std::vector<uint8_t>& p, int v) {
    p.push_back(static_cast<uint8_t>(v >> 8));
    p.push_back(static_cast<uint8_t>(v));
}
void Put32(std::vector<uint8_t>& p, int32_t v) {
    for (int s = 24; s >= 0; s -= 8) p.push_back(static_cast<uint8_t>(v >> s));
}
void Frame(std::vector<uint8_t>& record, uint8_t type, const std::vector<uint8_t>& payload) {
    auto f = sky::EncodeFrame(type, payload);
    record.insert(record.end(), f.begin(), f.end());
}

// One record's link bytes at tenth k of the flight.
std::vector<uint8_t> RecordBytes(int k) {
    const double t = k * 0.1;
    std::vector<uint8_t> r, p;
    auto frame = [&](uint8_t type) {
        Frame(r, type, p);
        p.clear();
    };
    Put16(p, static_cast<int>(300 * std::sin(t)));
    Put16(p, static_cast<int>(-150 * std::cos(t * 0.7)));
    Put16(p, (k * 7) % 3600);
    Put16(p, 0);
    frame(32);
    for (int i = 0; i < 8; ++i) Put16(p, 4000 + (k * (i + 3)) % 2000);
    frame(30);
    for (int i = 0; i < 8; ++i) Put16(p, 2000 + (k * (i + 5)) % 2000);
    frame(31);
    Put16(p, k % 97);
    Put32(p, 1200 + static_cast<int32_t>(500 * std::sin(t * 0.01)));
    p.push_back(static_cast<uint8_t>(20 + k % 5));
    Put16(p, 40 + k % 30);
    p.push_back(static_cast<uint8_t>(k / 3000 % 7));
    p.push_back(0);
    frame(33);
    p.push_back(3);
    p.push_back(static_cast<uint8_t>(8 + k % 4));
    p.push_back(static_cast<uint8_t>(9 + k % 7));
    Put32(p, 557558123 + k * 37);
    Put32(p, 376173000 - k * 53);
    Put16(p, 150 + k % 40);
    frame(34);
    for (int v : {126 - k / 600, 153 + k % 11, k / 36, 50, -60 - k % 20}) Put16(p, v);
    frame(36);
    p.push_back(100);
    for (int i = 0; i < 9; ++i) Put16(p, (k * (i + 1)) % 4096 - 2048);
    frame(27);
    p.push_back(8);
    for (int i = 0; i < 8; ++i) {
        float f = static_cast<float>(std::sin(t + i) * std::pow(10.0, i - 3));
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        p.insert(p.end(), b, b + 4);
    }
    frame(50);
    if (k % 50 == 0) {
        std::string text = "GPS ok, battery " + std::to_string(126 - k / 600) + "\r\n";
        p.assign(text.begin(), text.end());
        frame(55);
    }
    return r;
}

// The generated log, written once to a temp file that goes at exit.
struct TempLog {
    std::filesystem::path path;
    ~TempLog() { std::filesystem::remove(path); }
};

// The hour's records; with `noise`, that many bytes without a marker lie
// between the two halves, as after a damaged stretch of card.
std::filesystem::path WriteHourLog(const char* name, size_t noise) {
    auto file =
        std::filesystem::temp_directory_path() / (name + std::to_string(getpid()) + ".qlog");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int k = 0; k <= kHourRecords; ++k) {  // one more: the last is never counted
        if (k == kHourRecords / 2) out << std::string(noise, '\x13');
        auto r = RecordBytes(k);
        auto h = sky::EncodeLogHeader(static_cast<uint16_t>(r.size()));
        out.write(reinterpret_cast<const char*>(h.data()), h.size());
        out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
    }
    return file;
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
