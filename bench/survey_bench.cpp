// Survey patterns are made again on every corner drag and setting change in
// the window, so one must take well under a frame: a 50-corner concave area
// of 1 km2 at 10 m spacing is the benchmark (at most 5 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <variant>
#include <vector>

#include "mission/survey_pattern.h"

namespace {

using namespace sky::console;

// A 25-armed star of 50 corners, scaled to 1 km2, near Zurich.
std::vector<TLatLon> StarOfOneSquareKilometre() {
    std::vector<std::pair<double, double>> xy;
    for (int i = 0; i < 50; ++i) {
        const double r = i % 2 == 0 ? 1.0 : 0.7;
        const double a = std::numbers::pi * i / 25;
        xy.emplace_back(r * std::sin(a), r * std::cos(a));
    }
    double twice_area = 0;
    for (size_t i = 0; i < xy.size(); ++i) {
        const auto [x1, y1] = xy[i];
        const auto [x2, y2] = xy[(i + 1) % xy.size()];
        twice_area += x1 * y2 - x2 * y1;
    }
    const double scale = std::sqrt(1e6 / (std::abs(twice_area) / 2));
    const TLatLon centre{47.3769, 8.5417};
    const double east = 111111 * std::cos(centre.lat * std::numbers::pi / 180);
    std::vector<TLatLon> corners;
    for (const auto& [x, y] : xy) {
        corners.push_back({centre.lat + y * scale / 111111, centre.lon + x * scale / east});
    }
    return corners;
}

void BM_Survey50CornersOneSquareKilometreAt10m(benchmark::State& state) {
    const auto corners = StarOfOneSquareKilometre();
    const TSurveyOptions options{.spacing_m = 10, .angle_deg = 30, .margin_m = 10};
    size_t points = 0;
    for (auto _ : state) {
        auto made = MakeSurvey(corners, options);
        points = std::get<TSurveyPattern>(made).points.size();
        benchmark::DoNotOptimize(made);
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_Survey50CornersOneSquareKilometreAt10m)->Unit(benchmark::kMillisecond);

// The same area when it does not fit the mission: the window also searches
// for a wider spacing that fits.
void BM_SurveyFitSearchFor199Lines(benchmark::State& state) {
    const auto corners = StarOfOneSquareKilometre();
    const TSurveyOptions options{.spacing_m = 10, .angle_deg = 30, .margin_m = 10};
    const auto pattern = std::get<TSurveyPattern>(MakeSurvey(corners, options));
    for (auto _ : state) benchmark::DoNotOptimize(FitSurvey(corners, options, pattern, 199));
}
BENCHMARK(BM_SurveyFitSearchFor199Lines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
