// The simulated board's cost per second of board time with every stream on,
// and of one OSD picture.
#include <benchmark/benchmark.h>

#include "boardsim/osd_picture.h"
#include "boardsim/simulated_board.h"
#include "link/capture_port.h"

namespace {

// The requests go in before the loop, so only Advance and TakeOutput are timed. One board serves
// the whole run and carries its state from round to round.
void BM_BoardSecondAllStreams(benchmark::State& state) {
    sky::sim::SimulatedBoard board;
    for (uint8_t type : {30, 31, 32, 33, 34, 36}) board.Receive(sky::EncodeFrame(type, {0}));
    board.Receive(sky::EncodeFrame(27, {100, 1}));
    board.Receive(sky::EncodeFrame(27, {95, 1}));
    size_t bytes = 0;
    for (auto _ : state) {
        board.Advance(1000);
        bytes += board.TakeOutput().size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_BoardSecondAllStreams);

// Rendering and compressing are timed as one figure, from the same attitude each round;
// DoNotOptimize keeps the compiler from dropping the unread result.
void BM_OsdRenderAndCompress(benchmark::State& state) {
    sky::sim::FlightState s;
    s.roll = 25;
    s.pitch = 4;
    s.heading = 123;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sky::sim::CompressOsd(sky::sim::RenderOsd(s)));
    }
}
BENCHMARK(BM_OsdRenderAndCompress);

}  // namespace

BENCHMARK_MAIN();
