// Added map sources: importing an MBTiles file of 10,000 tiles into the cache,
// and a cold redraw of the map from an added source's tiles (nine lookups,
// nine BLOB reads, nine JPEG decodes; no overlay).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>

#include "bench/offscreen_app.h"
#include "bench/tile_db_fixture.h"
#include "mission/map_panel.h"
#include "store/mbtiles.h"
#include "tests/support/mbtiles_file.h"
#include "tests/support/memory_settings.h"

namespace {

using namespace sky;
using namespace sky::console;

// A noisy picture, about the size of a real imagery tile.
std::vector<uint8_t> Picture(const char* format) {
    // The seed is fixed, so each run builds the same pixels and tile sizes stay comparable between
    // runs.
    QRandomGenerator random(11);
    QImage image(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < 256; ++x) {
            // One grain of 0 to 39 goes into all three channels, and the sums fit a byte: red
            // peaks at 80 + 39 + 255 / 8 = 150. Without the noise the smooth gradient would
            // compress far smaller.
            const int grain = random.bounded(40);
            line[x] = qRgb(80 + grain + x / 8, 100 + grain, 60 + grain + y / 8);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 85);
    return {bytes.begin(), bytes.end()};
}

void BM_ImportMbtiles10000(benchmark::State& state) {
    bench::OffscreenApp();
    test::TempFolder folder;
    const std::string file = folder.File("area.mbtiles");
    const std::vector<uint8_t> jpeg = Picture("JPEG");
    std::vector<std::pair<TileAddress, std::vector<uint8_t>>> tiles;
    for (int i = 0; i < 100; ++i) {
        for (int j = 0; j < 100; ++j)
            tiles.emplace_back(TileAddress{184450 + i, 82870 + j, 18}, jpeg);
    }
    test::WriteMbtiles(file, {{"name", "Area"}, {"format", "jpg"}}, tiles);
    int run = 0;
    for (auto _ : state) {
        // Each iteration imports into a new, empty store, opened with the clock stopped; a reused
        // one would already hold the tiles after the first pass.
        state.PauseTiming();
        SettingsStore store(folder.File("tq_data_" + std::to_string(run++)));
        store.OpenStore();
        state.ResumeTiming();
        auto imported = ImportMbtiles(store, file);
        // The alternative is tested first because std::get throws on a variant holding another
        // one; a partial import counts as a failure too.
        if (!std::holds_alternative<MbtilesImport>(imported) ||
            std::get<MbtilesImport>(imported).stored != 10000) {
            state.SkipWithError("import failed");
        }
    }
    state.counters["tile_bytes"] = static_cast<double>(jpeg.size());
}
BENCHMARK(BM_ImportMbtiles10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The map showing an added source whose 10,000 tiles sit beside the
// built-in tables' 10,000 each.
struct SourceRedrawSetup {
    SourceRedrawSetup()
        : db(bench::TileDbOptions{}),
          sources(db.store()),
          downloader(db.cache(), folder.File("6a2d7f48.bin")),
          panel(link, settings, TMapTiles{db.cache(), downloader, {}}, timer) {
        TileSource s;
        s.name = "Field server";
        s.url_template = "http://127.0.0.1/{z}/{x}/{y}.jpg";
        s.attribution = "Field club";
        source = std::get<int64_t>(sources.Add(s));
        const std::vector<uint8_t> jpeg = Picture("JPEG");
        // One transaction spans all the inserts; otherwise SQLite would commit each tile
        // separately and the setup would take far longer.
        db.store().ExecStatement("BEGIN");
        for (int i = 0; i < db.side(); ++i) {
            for (int j = 0; j < db.side(); ++j) sources.StoreTile(source, db.At(i, j), jpeg);
        }
        db.store().ExecStatement("COMMIT");
        panel.OnStoreOpened(QStringLiteral(SKY_IMAGE_DIR));
        panel.view().SetCentre(
            PixelToLatLon(db.CentrePixelX(), db.CentrePixelY(), panel.view().zoom()));
        panel.SetMapSource({source, &sources, {}, QString::fromStdString(s.attribution)});
        panel.RedrawMap();
    }

    // Members are built in this order and destroyed in reverse: the application must exist before
    // the timer and the panel's widgets, and the panel must go before the sources, downloader and
    // settings it was given.
    QApplication& app = bench::OffscreenApp();
    bench::TileDbFixture db;
    MapSources sources;
    int64_t source = 0;
    test::TempFolder folder;
    TileDownloader downloader;
    TLink link;
    test::MemorySettings settings;
    QTimer timer;
    TMapPanel panel;
};

// The static setup is built once, before the timed loop, and reused when the library calls this
// function again to settle the iteration count. ReloadAll has to precede each redraw, or the slots
// decoded last time would be drawn again without touching the database.
void BM_ColdRedrawAddedSource(benchmark::State& state) {
    static SourceRedrawSetup setup;
    for (auto _ : state) {
        setup.panel.view_slots().ReloadAll();
        setup.panel.RedrawMap();
    }
}
BENCHMARK(BM_ColdRedrawAddedSource)->Unit(benchmark::kMicrosecond);

}  // namespace
