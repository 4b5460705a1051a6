// Redraws of the mission window's map from a real database of 10,000 tiles per
// table holding decodable pictures: a warm redraw (the nine slots already
// decoded: nine composites drawn, crosshair, path and markers) and a cold one
// (every slot reloads: nine lookups in one read transaction, eighteen BLOB
// reads, nine JPEG and nine PNG decodes, nine overlays composed).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <memory>

#include "bench/offscreen_app.h"
#include "bench/tile_db_fixture.h"
#include "bench/tile_pictures.h"
#include "mission/map_panel.h"
#include "tests/support/memory_settings.h"

namespace {

using namespace sky;
using namespace sky::console;

// The map of the mission window centred on the middle of the tile block,
// with home and a mission path of twenty points in view.
struct RedrawSetup {
    RedrawSetup()
        : db(bench::TileDbOptions{.satellite_image = bench::SatellitePicture(),
                                  .overlay_image = bench::OverlayPicture()}),
          downloader(db.cache(), folder.File("6a2d7f48.bin")),
          panel(link, settings, TMapTiles{db.cache(), downloader, {}}, timer) {
        panel.OnStoreOpened(QStringLiteral(SKY_IMAGE_DIR));
        const int zoom = panel.view().zoom();
        const TLatLon centre = PixelToLatLon(db.CentrePixelX(), db.CentrePixelY(), zoom);
        panel.view().SetCentre(centre);
        link.telemetry.home_lat = centre.lat;
        link.telemetry.home_lon = centre.lon;
        std::vector<TLatLon> path;
        for (int i = 0; i < 20; ++i) {
            path.push_back(PixelToLatLon(db.CentrePixelX() - 200 + 20 * i,
                                         db.CentrePixelY() - 150 + (i % 5) * 60, zoom));
        }
        panel.SetPath(path);
        panel.RedrawMap();
    }

    QApplication& app = bench::OffscreenApp();
    bench::TileDbFixture db;
    test::TempFolder folder;
    TileDownloader downloader;
    TLink link;
    test::MemorySettings settings;
    QTimer timer;
    TMapPanel panel;
};

RedrawSetup& Shared() {
    static RedrawSetup setup;
    return setup;
}

void BM_WarmRedraw(benchmark::State& state) {
    TMapPanel& panel = Shared().panel;
    for (auto _ : state) panel.RedrawMap();
}
BENCHMARK(BM_WarmRedraw)->Unit(benchmark::kMicrosecond);

void BM_ColdRedraw(benchmark::State& state) {
    TMapPanel& panel = Shared().panel;
    for (auto _ : state) {
        panel.view_slots().ReloadAll();
        panel.RedrawMap();
    }
}
BENCHMARK(BM_ColdRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace
