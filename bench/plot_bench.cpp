// Plot speed on a generated ten-hour flight (360,000 records): reading the
// values of every record and taking every column's series from them, and one
// redraw of four series over the whole flight on a plot 1600 pixels wide.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "bench/generated_flight.h"
#include "tracecaster/flight_values.h"
#include "tracecaster/log_columns.h"
#include "tracecaster/plot_render.h"

namespace {

constexpr int kTenHourRecords = 360000;
constexpr int kPlotWidth = 1600;

const std::filesystem::path& TenHourLog() {
    static const sky::bench::TempLog log{
        sky::bench::WriteGeneratedLog("plot_bench_", kTenHourRecords, 0)};
    return log.path;
}

void BM_ExtractEveryColumn(benchmark::State& state) {
    const auto& log = TenHourLog();
    std::vector<size_t> every(sky::trace::Columns().size());
    for (size_t c = 0; c < every.size(); ++c) every[c] = c;
    for (auto _ : state) {
        const sky::trace::FlightValues flight = sky::trace::ReadFlightValues(log, false);
        const auto series = sky::trace::ColumnSeries(flight.records, every);
        if (flight.records.size() != kTenHourRecords) {
            state.SkipWithError("reading failed");
            break;
        }
        benchmark::DoNotOptimize(series.data());
    }
    state.SetItemsProcessed(state.iterations() * kTenHourRecords);
}
BENCHMARK(BM_ExtractEveryColumn)->Unit(benchmark::kMillisecond);

// The share of the above spent reading and decoding the log.
void BM_ReadValues(benchmark::State& state) {
    const auto& log = TenHourLog();
    for (auto _ : state) {
        const sky::trace::FlightValues flight = sky::trace::ReadFlightValues(log, false);
        benchmark::DoNotOptimize(flight.records.data());
    }
}
BENCHMARK(BM_ReadValues)->Unit(benchmark::kMillisecond);

void BM_RedrawFourSeries(benchmark::State& state) {
    const sky::trace::FlightValues flight = sky::trace::ReadFlightValues(TenHourLog(), false);
    std::vector<sky::trace::PlotSeries> series;
    for (const char* name : {"alt", "roll", "Vbat1", "Current"}) {
        const size_t column = *sky::trace::FindColumn(name);
        series.push_back({column, sky::trace::ColumnSeries(flight.records, column)});
    }
    // The image is as much wider than the plot as its axes take.
    const QRect probe(0, 0, 4000, 800);
    const int extra = probe.width() - sky::trace::PlotArea(probe, series.size()).width();
    QImage image(kPlotWidth + extra, 800, QImage::Format_ARGB32_Premultiplied);
    sky::trace::PlotView view = sky::trace::WholeFlight(flight.records.size());
    view.cursor = view.end / 3;
    for (auto _ : state) {
        QPainter painter(&image);
        sky::trace::DrawPlot(painter, image.rect(), series, view);
    }
    state.counters["plot_px"] = sky::trace::PlotArea(image.rect(), series.size()).width();
}
BENCHMARK(BM_RedrawFourSeries)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
