// The station's map against our HTTP server on 127.0.0.1, with the host
// settings pointed at it: "Load map" fetches the imagery version, the missing
// tiles arrive one at a time, are stored once and shown; a server that never
// answers leaves the "No data" tiles and the window keeps working.

#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <map>

#include "apps/skyconsole/station.h"
#include "mission/view_slots.h"
#include "tests/support/http_server.h"
#include "tests/support/pty_pair.h"
#include "tests/support/source_dir.h"

namespace sky::console {
namespace {

// Each colour tells where a pixel came from: the satellite tile, the overlay tile or the panel's
// own "No data" tile. kNoData is compared without tolerance, so it must equal the panel's colour
// exactly.
const QColor kSatellite(200, 40, 40);
const QColor kOverlay(20, 180, 20);
const QColor kNoData(0, 0, 255);

// Encodes in memory at quality 95. The string is only a byte container, and its length is kept
// even when the image data holds zero bytes.
std::string Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes.toStdString();
}

// JPEG is lossy, so checks against this colour allow a difference of 4 per channel.
std::string SatelliteJpeg() {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(kSatellite);
    return Encoded(image, "JPEG");
}

// Transparent on the left half, opaque on the right half.
std::string OverlayPng() {
    // A new QImage has undefined pixels, hence the fill. The painter is a temporary that ends with
    // its statement, so painting is finished before the image is encoded.
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(128, 0, 128, 256, kOverlay);
    return Encoded(image, "PNG");
}

// Each channel is compared alone: with tolerance 4, a red of 200 accepts 196 to 204.
bool Near(QRgb pixel, const QColor& colour, int tolerance) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The constructor starts the server, saves its address in the settings file and then starts a
// Station on that file. The map's timer is stopped, so a test decides when the view looks for
// tiles by calling Timer1Timer, while ProcessUntil lets the network work go on.
class StationMapTest : public ::testing::Test {
protected:
    StationMapTest() : server(std::make_unique<test::HttpServer>()) {
        // The version 123 in this page has to agree with the tile path matched below and with the
        // "v123" label, and khms.test with the Map_version_domain setting.
        server->Route("/maps", test::HttpAnswer::Ok(
                                   "<html><script>var u='//khms.test/kh?v=123&x=1'</script>"));
        server->RouteMatching([jpeg = SatelliteJpeg(), png = OverlayPng()](
                                  const test::HttpRequest& r) -> std::optional<test::HttpAnswer> {
            // The "&" after the number keeps a longer version such as 1234 from matching.
            if (StartsWith(r.target, "/kh/v=123&")) return test::HttpAnswer::Ok(jpeg);
            if (StartsWith(r.target, "/vt/lyrs=h@")) return test::HttpAnswer::Ok(png);
            return std::nullopt;
        });
        const std::string path = folder.filePath("tq_data").toStdString();
        {
            // The hosts are saved and the store closed before the station opens the same file.
            SettingsStore settings(path);
            EXPECT_TRUE(settings.OpenStore());
            settings.SaveText("Map_sat_host", server->host());
            settings.SaveText("Map_overlay_host", server->host());
            settings.SaveText("Map_service_page", server->Url("/maps"));
            settings.SaveText("Map_version_domain", "khms.test");
            settings.SaveText("Map_referer", server->Url("/maps"));
            settings.CloseStore();
        }
        StationServices services;
        // No port can be opened, so these tests run without a board.
        services.open_port = [](const QString&) { return nullptr; };
        services.list_ports = [] { return QStringList{"SIM"}; };
        services.show_message = [this](const QString& text) { messages.append(text); };
        services.store_path = path;
        services.sim_rx_port = 0;  // any free port: tests run side by side
        services.log_folder = folder.path().toStdString();
        services.image_folder = QString::fromStdString((sky::test::SourceDir() / "img").string());
        station = std::make_unique<Station>(std::move(services));
        station->Start();
        map().timer().stop();  // ticks are driven by hand
    }
    ~StationMapTest() override { station->main_window().close(); }

    TForm2& map() { return station->mission_window(); }
    TMapPanel& panel() { return map().map(); }
    QRgb At(TPixel p) { return panel().picture().pixel(p.x, p.y); }
    // A point of every slot: its tile's left (satellite) or right (overlay)
    // half, where it is in the picture and clear of the crosshair and home.
    std::vector<TPixel> SlotPoints(int tile_x) {
        // Points outside the 512 pixel picture are dropped. For a tile at x = -100, tile_x 64
        // gives -36 and is skipped, while 192 gives 92 and is kept.
        std::vector<TPixel> points;
        for (const TViewTile& v : ViewTiles(panel().view().centre_pixel(), panel().view().zoom())) {
            for (int y : {40, 200}) {
                const TPixel p{v.at.x + tile_x, v.at.y + y};
                const bool inside = p.x >= 0 && p.x < 512 && p.y >= 0 && p.y < 512;
                // Both distances must exceed 30, which leaves out the full bands from 226 to 286
                // in x and in y, not just a square at the centre.
                const bool clear = std::abs(p.x - 256) > 30 && std::abs(p.y - 256) > 30;
                if (inside && clear) points.push_back(p);
            }
        }
        return points;
    }

    QTemporaryDir folder;
    std::unique_ptr<test::HttpServer> server;
    QStringList messages;
    // Declared last so that it is destroyed first, while the message list and the server it uses
    // still exist.
    std::unique_ptr<Station> station;
};

TEST_F(StationMapTest, LoadMapFetchesTheVersionThenEveryTileOnceAndShowsThem) {
    for (int tick = 0; tick < 5; ++tick) map().Timer1Timer();
    EXPECT_EQ(server->TotalRequests(), 0);  // nothing without "Load map"
    map().findChild<QCheckBox*>("CheckBox3")->click();
    TileDownloader& downloader = station->downloader();
    ASSERT_TRUE(test::ProcessUntil([&] {
        map().Timer1Timer();
        // The 18 tiles are nine places in two layers. Both idle checks are needed too, as the last
        // tile can be stored before the downloader has finished with it.
        return station->tile_cache().CountUsage().tiles == 18 && downloader.Idle() &&
               downloader.TilesIdle();
    })) << server->TotalRequests()
        << " " << station->tile_cache().CountUsage().tiles << [&] {
               std::string all;
               for (const auto& r : server->RequestLog()) all += r.target + "\n";
               return all;
           }();
    map().Timer1Timer();  // the slots the worker marked reload

    EXPECT_EQ(map().findChild<QLabel*>("khmLabel")->text(), "v123");
    EXPECT_EQ(server->Requests("/maps"), 1);
    std::map<std::string, int> tiles;
    // Counting by target shows a tile fetched twice as a count of 2, which the total alone could
    // hide.
    for (const test::HttpRequest& r : server->RequestLog()) {
        if (r.target != "/maps") ++tiles[r.target];
    }
    EXPECT_EQ(tiles.size(), 18u);
    for (const auto& [target, count] : tiles) EXPECT_EQ(count, 1) << target;
    // x = 64 lies in the transparent half of the overlay, so the satellite shows through. x = 192
    // lies in the opaque half, and PNG is lossless, so that colour must match exactly.
    for (TPixel p : SlotPoints(64)) EXPECT_TRUE(Near(At(p), kSatellite, 4)) << p.x << "," << p.y;
    for (TPixel p : SlotPoints(192)) EXPECT_TRUE(Near(At(p), kOverlay, 0)) << p.x << "," << p.y;
    // Further ticks find everything cached: no more requests.
    const int requests = server->TotalRequests();
    for (int tick = 0; tick < 10; ++tick) map().Timer1Timer();
    EXPECT_EQ(server->TotalRequests(), requests);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

TEST_F(StationMapTest, ServerThatNeverAnswersLeavesNoDataAndTheWindowKeepsWorking) {
    // Set before the click, so that even the first request gets no answer.
    server->StallAll(true);
    map().findChild<QCheckBox*>("CheckBox3")->click();
    ASSERT_TRUE(server->WaitForRequests(1, std::chrono::seconds(10)));
    auto* centre_text = map().findChild<QLabel*>("Label9");
    for (int tick = 0; tick < 5; ++tick) map().Timer1Timer();
    const QString before = centre_text->text();
    // The button is never released, so the centre text has to follow while the drag is still going
    // on.
    panel().view().MouseDown(100, 100);
    panel().view().MouseMove(300, 100);  // a drag across a tile boundary
    map().Timer1Timer();
    EXPECT_NE(centre_text->text(), before);
    for (TPixel p : SlotPoints(64)) EXPECT_TRUE(Near(At(p), kNoData, 0)) << p.x << "," << p.y;
    for (TPixel p : SlotPoints(192)) EXPECT_TRUE(Near(At(p), kNoData, 0)) << p.x << "," << p.y;
    // The label has no number because the version never arrived.
    EXPECT_EQ(map().findChild<QLabel*>("khmLabel")->text(), "v");
    // The unanswered version request holds back every tile request, and the ticks do not send it
    // again.
    EXPECT_EQ(server->TotalRequests(), 1);
    EXPECT_EQ(station->tile_cache().CountUsage().tiles, 0);

    // The server goes away: the transfer fails and the downloader is free.
    server.reset();
    EXPECT_TRUE(test::ProcessUntil([&] { return station->downloader().Idle(); }));
    // A failed transfer must not count as a known version.
    EXPECT_FALSE(station->downloader().map_version_known());
}

TEST_F(StationMapTest, TilesOfAnOfflineRunAreShownWhenItEnds) {
    const QStringList items = [&] {
        QStringList texts;
        for (QAction* a : panel().map_menu().actions()) texts << a->text();
        return texts;
    }();
    EXPECT_TRUE(items.contains("Reload view"));
    EXPECT_TRUE(items.contains("Download area for offline use..."));
    // A first tick with an empty cache makes the view settle on "No data" before the tiles are
    // stored.
    map().Timer1Timer();
    // The run stored the view's satellite tiles behind the view's back.
    const std::string jpeg = SatelliteJpeg();
    // The span only points into jpeg, which therefore has to live until the last StoreTile call.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(jpeg.data()),
                                         jpeg.size());
    for (const TViewTile& v : ViewTiles(panel().view().centre_pixel(), panel().view().zoom())) {
        ASSERT_TRUE(station->tile_cache().StoreTile(TileLayer::kSatellite, v.tile, bytes));
    }
    const TPixel point = SlotPoints(40)[0];
    map().Timer1Timer();
    // An ordinary tick does not pick up tiles that were stored without the view being told.
    EXPECT_TRUE(Near(At(point), kNoData, 0));
    // Emitted by hand in place of a real download run. The next tick then takes the stored tiles
    // from the cache.
    emit station->offline_menu().RunEnded();
    map().Timer1Timer();
    EXPECT_TRUE(Near(At(point), kSatellite, 4));
}

}  // namespace
}  // namespace sky::console
