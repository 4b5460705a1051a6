// Redraws of the mission window's map from a real database of 10,000 tiles per
// table holding decodable pictures: a warm redraw (the nine slots already
// decoded: nine composites drawn, crosshair, path and markers) and a cold one
// (every slot reloads: nine lookups in one read transaction, eighteen BLOB
// reads, nine JPEG and nine PNG decodes, nine overlays composed).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <memory>

#include "bench/offscreen_app.h"
#include "bench/tile_db_fixture.h"
#include "mission/map_panel.h"
#include "tests/support/memory_settings.h"

namespace {

using namespace sky;
using namespace sky::console;

std::vector<uint8_t> Encoded(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return {bytes.begin(), bytes.end()};
}

// Fields, patches and grain, about the size of a real satellite tile.
std::vector<uint8_t> SatellitePicture() {
    QRandomGenerator random(7);
    QImage image(256, 256, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(90, 110, 70));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 150; ++i) {
        p.setBrush(
            QColor(60 + random.bounded(120), 70 + random.bounded(100), 40 + random.bounded(80)));
        p.drawRect(random.bounded(256), random.bounded(256), 8 + random.bounded(60),
                   8 + random.bounded(60));
    }
    p.end();
    for (int y = 0; y < 256; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < 256; ++x) {
            const int grain = random.bounded(25) - 12;
            const QRgb c = line[x];
            line[x] =
                qRgb(std::clamp(qRed(c) + grain, 0, 255), std::clamp(qGreen(c) + grain, 0, 255),
                     std::clamp(qBlue(c) + grain, 0, 255));
        }
    }
    return Encoded(image, "JPEG", 85);
}

// Roads and a name on a transparent ground, with a palette as the hybrid
// overlay's tiles have.
std::vector<uint8_t> OverlayPicture() {
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 230, 120), 5));
    p.drawLine(0, 40, 256, 90);
    p.drawLine(120, 0, 150, 256);
    p.setPen(QPen(QColor(255, 255, 255, 200), 2));
    p.drawLine(0, 200, 256, 170);
    p.drawText(20, 150, QStringLiteral("Lenina street"));
    p.end();
    return Encoded(image.convertToFormat(QImage::Format_Indexed8), "PNG", -1);
}

// The map of the mission window centred on the middle of the tile block,
// with home and a mission path of twenty points in view.
struct RedrawSetup {
    RedrawSetup()
        : db(bench::TileDbOptions{.satellite_image = SatellitePicture(),
                                  .overlay_image = OverlayPicture()}),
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
