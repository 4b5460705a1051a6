// Receiver and dispatcher throughput on a realistic telemetry stream: types
// 30 to 36 at their real sizes with a little line noise between frames.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "link/capture_port.h"
#include "link/link.h"

namespace {

std::vector<uint8_t> TelemetryStream(size_t target_bytes) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> byte(0, 255);
    const std::pair<uint8_t, size_t> layouts[] = {{30, 16}, {31, 16}, {32, 8}, {33, 11},
                                                  {34, 13}, {35, 6},  {36, 10}};
    std::vector<uint8_t> stream;
    std::vector<uint8_t> payload;
    while (stream.size() < target_bytes) {
        for (auto [type, size] : layouts) {
            payload.resize(size);
            for (auto& b : payload) b = static_cast<uint8_t>(byte(rng));
            auto frame = sky::EncodeFrame(type, payload);
            stream.insert(stream.end(), frame.begin(), frame.end());
            if (byte(rng) < 16) {  // noise: a few stray bytes now and then
                for (int i = byte(rng) % 4; i >= 0; --i)
                    stream.push_back(static_cast<uint8_t>(byte(rng)));
            }
        }
    }
    return stream;
}

void BM_FeedAndDispatch(benchmark::State& state) {
    const auto stream = TelemetryStream(1 << 20);
    const size_t chunk = static_cast<size_t>(state.range(0));
    sky::TLink link;
    for (auto _ : state) {
        for (size_t i = 0; i < stream.size(); i += chunk) {
            link.Feed(
                std::span<const uint8_t>(stream).subspan(i, std::min(chunk, stream.size() - i)));
        }
        benchmark::DoNotOptimize(link.telemetry);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.counters["frames"] = link.stats.good_frames;
}
// 250-byte chunks as the serial port delivers them; 1000 as a log record holds.
BENCHMARK(BM_FeedAndDispatch)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
