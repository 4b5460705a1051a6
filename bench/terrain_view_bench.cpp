// A redraw of the elevation profile window with the profile of the 200-line
// mission, at the window's opening size.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include "bench/offscreen_app.h"
#include "bench/terrain_fixture.h"
#include "mission/terrain_profile_view.h"

namespace {

using namespace sky;
using namespace sky::console;

void BM_ProfileRedraw(benchmark::State& state) {
    bench::OffscreenApp();
    bench::TerrainFixture fixture;
    TElevationFolder folder(fixture.folder.path().string());
    const TTerrainProfile profile = BuildTerrainProfile(fixture.lines, fixture.home, folder);
    QImage image(640, 260, QImage::Format_ARGB32_Premultiplied);
    const QPalette palette;
    for (auto _ : state) {
        QPainter p(&image);
        DrawTerrainProfile(p, image.rect(), profile, 30, QString(), palette);
    }
    state.counters["samples"] = static_cast<double>(profile.samples.size());
}
BENCHMARK(BM_ProfileRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
