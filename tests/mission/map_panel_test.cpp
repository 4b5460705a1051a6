// The map of the mission window on a real settings file: tiles composed from
// the cache, the "No data" tile, the crosshair, the path and markers, slots
// reloading when the worker marks them, and the menu's deletions.
#include "mission/map_panel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <memory>
#include <set>
#include <thread>

#include "tests/mission/map_tiles_fixture.h"
#include "tests/support/http_server.h"
#include "tests/support/memory_settings.h"
#include "tests/support/pty_pair.h"
#include "tests/support/source_dir.h"

namespace sky::console {
namespace {

const QColor kSatellite(200, 40, 40);
const QColor kOverlay(20, 180, 20);
const QColor kNoData(0, 0, 255);
const QColor kLime(0, 255, 0);

std::vector<uint8_t> Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> SatelliteJpeg() {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(kSatellite);
    return Encoded(image, "JPEG");
}

// Transparent on the left half, opaque on the right half.
std::vector<uint8_t> OverlayPng() {
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(128, 0, 128, 256, kOverlay);
    return Encoded(image, "PNG");
}

bool Near(QRgb pixel, const QColor& colour, int tolerance = 0) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Every tile of the imagery version 123: the satellite tile JPEG, the
// overlay PNG; the first `delayed` of them answered after `delay`.
void ServeTiles(::sky::test::HttpServer& server,
                std::chrono::milliseconds delay = std::chrono::milliseconds(0),
                int delayed = 1000) {
    server.RouteMatching(
        [jpeg = SatelliteJpeg(), png = OverlayPng(), delay, delayed,
         served = std::make_shared<std::atomic<int>>(0)](
            const ::sky::test::HttpRequest& r) -> std::optional<::sky::test::HttpAnswer> {
            const bool satellite = r.target.starts_with("/kh/v=123&");
            if (!satellite && !r.target.starts_with("/vt/lyrs=h@")) return std::nullopt;
            const auto wait = served->fetch_add(1) < delayed ? delay : std::chrono::milliseconds(0);
            return ::sky::test::HttpAnswer::Ok(satellite ? jpeg : png).After(wait);
        });
}

QString ImageFolder() { return QString::fromStdString((sky::test::SourceDir() / "img").string()); }

class MapPanelTest : public ::testing::Test {
protected:
    MapPanelTest() {
        EXPECT_TRUE(tiles.store.OpenStore());
        panel = std::make_unique<TMapPanel>(link, settings, tiles.Tiles(), timer);
        EXPECT_TRUE(panel->OnStoreOpened(ImageFolder()).isEmpty());
        // Home far to the south-east, out of the picture, until a test moves it.
        link.telemetry.home_lat = -40;
        link.telemetry.home_lon = 170;
    }

    // Drags the view so that its centre is this world pixel at the next redraw.
    void CentreOn(TPixel target) {
        const TPixel now = panel->view().centre_pixel();
        panel->view().MouseDown(0, 0);
        panel->view().MouseMove(now.x - target.x, now.y - target.y);
    }
    // The tile at the centre of the default view, with the centre pixel 60
    // pixels right of and below its corner: it lands at (196, 196).
    TileAddress CentreTile() {
        const TPixel c = panel->view().centre_pixel();
        const TileAddress t{c.x / 256, c.y / 256, panel->view().zoom()};
        CentreOn({t.x * 256 + 60, t.y * 256 + 60});
        return t;
    }
    TLatLon PositionAt(int x, int y) {
        const TPixel c = panel->view().centre_pixel();
        return PixelToLatLon(c.x + x - 256, c.y + y - 256, panel->view().zoom());
    }
    void Store(TileLayer layer, TileAddress t) {
        const std::vector<uint8_t> bytes =
            layer == TileLayer::kSatellite ? SatelliteJpeg() : OverlayPng();
        ASSERT_TRUE(tiles.cache.StoreTile(layer, t, bytes));
    }
    QRgb At(int x, int y) const { return panel->picture().pixel(x, y); }
    // Tiles from the server (its imagery version 123), stored tiles marking
    // their slots, and "Load map" ticked.
    void LoadMapFrom(::sky::test::HttpServer& server) {
        server.Route("/maps", ::sky::test::HttpAnswer::Ok("'//khms.test/kh?v=123&'"));
        service.satellite_host = service.overlay_host = server.host();
        service.service_page = server.Url("/maps");
        service.version_domain = "khms.test";
        tiles.downloader.SetService(service);
        tiles.downloader.SetTileArrived(
            [this](TileLayer layer, TileAddress t) { panel->view_slots().MarkArrived(layer, t); });
        panel->findChild<QCheckBox*>("CheckBox3")->click();  // "Load map"
        ASSERT_TRUE(::sky::test::ProcessUntil([&] { return tiles.downloader.Idle(); }));
        ASSERT_TRUE(tiles.downloader.map_version_known());
    }
    // The server's target for a tile.
    std::string Target(TileLayer layer, TileAddress t) const {
        const std::string url = TileUrl(layer, t, "123", service);
        return url.substr(url.find('/', std::string("http://").size()));
    }
    // Map timer ticks, each followed by the end of the transfers it started,
    // until done (at most 300).
    bool TickUntil(const std::function<bool()>& done) {
        for (int tick = 0; tick < 300 && !done(); ++tick) {
            panel->MapTick();
            EXPECT_TRUE(::sky::test::ProcessUntil([&] { return tiles.downloader.TilesIdle(); }));
        }
        return done();
    }
    bool AllLoaded() {
        for (const auto& state : States()) {
            if (state[0] != slot_state::kLoaded || state[1] != slot_state::kLoaded) return false;
        }
        return true;
    }
    // Every opaque pixel of the marker's picture is on the map, with the
    // picture's bottom centre on the point.
    bool MarkerDrawnAt(MarkerKind kind, TLatLon point) {
        const QImage marker = QImage(ImageFolder() + kMarkerFiles[static_cast<int>(kind)])
                                  .convertToFormat(QImage::Format_ARGB32);
        const TPixel at = *panel->view().ViewPoint(point, false);
        const int left = at.x - marker.width() / 2, top = at.y - marker.height();
        int opaque = 0;
        for (int y = 0; y < marker.height(); ++y) {
            for (int x = 0; x < marker.width(); ++x) {
                const QRgb m = marker.pixel(x, y);
                if (qAlpha(m) != 255) continue;
                if (!Near(At(left + x, top + y), QColor(m))) return false;
                ++opaque;
            }
        }
        return opaque > 20;
    }
    std::vector<std::array<uint8_t, 2>> States() {
        std::vector<std::array<uint8_t, 2>> states;
        for (int k = 0; k < kViewSlots; ++k) {
            states.push_back({panel->view_slots()[k].satellite_state.load(),
                              panel->view_slots()[k].overlay_state.load()});
        }
        return states;
    }

    static constexpr const char* kMarkerFiles[] = {"/_home.png", "/_marker.png", "/_target.png",
                                                   "/_vehicle.png"};
    TLink link;
    ::sky::test::MemorySettings settings;
    test::MapTilesFixture tiles;
    MapService service;
    QTimer timer;
    std::unique_ptr<TMapPanel> panel;
};

TEST_F(MapPanelTest, SlotComposedFromAJpegAndATransparentPngInTheCache) {
    const TileAddress t = CentreTile();
    Store(TileLayer::kSatellite, t);
    Store(TileLayer::kOverlay, t);
    panel->RedrawMap();
    // The centre tile's corner is at (196, 196).
    EXPECT_TRUE(Near(At(196 + 20, 196 + 20), kSatellite, 4));  // under the transparent half
    EXPECT_TRUE(Near(At(196 + 200, 196 + 20), kOverlay));      // the opaque half
    EXPECT_TRUE(Near(At(196 + 127, 196 + 100), kSatellite, 4));
    EXPECT_TRUE(Near(At(196 + 128, 196 + 100), kOverlay));
    EXPECT_TRUE(Near(At(20, 20), kNoData));  // a neighbour that is not cached
    EXPECT_EQ(States()[4], (std::array<uint8_t, 2>{slot_state::kLoaded, slot_state::kLoaded}));
    EXPECT_EQ(States()[0], (std::array<uint8_t, 2>{slot_state::kMissing, slot_state::kMissing}));
    EXPECT_TRUE(tiles.downloader.TilesIdle());
}

// The nine slots are decoded side by side, each into the memory of the
// picture it showed before: every slot must show its own tile, and a new
// tile must replace the old one whether or not an overlay comes with it.
TEST_F(MapPanelTest, EverySlotShowsItsOwnTileAndNewTilesReplaceOldOnes) {
    const TileAddress t = CentreTile();
    const auto colour = [](int round, int k) {
        return QColor(30 + 20 * k, 220 - 20 * k, round == 0 ? 60 : 180);
    };
    const auto tile = [&](int k) { return TileAddress{t.x + k / 3 - 1, t.y + k % 3 - 1, t.z}; };
    // A point of slot k's tile in view, left of its overlay's opaque half.
    const auto point = [](int k) {
        const auto local = [](int d) { return 196 + 256 * d + (d < 0 ? 100 : 30); };
        return QPoint(local(k / 3 - 1), local(k % 3 - 1));
    };
    const auto store = [&](int round, bool overlays) {
        tiles.cache.DeleteAllTiles();
        for (int k = 0; k < kViewSlots; ++k) {
            QImage image(256, 256, QImage::Format_RGB32);
            image.fill(colour(round, k));
            ASSERT_TRUE(
                tiles.cache.StoreTile(TileLayer::kSatellite, tile(k), Encoded(image, "JPEG")));
            if (overlays) Store(TileLayer::kOverlay, tile(k));
        }
        panel->view_slots().ReloadAll();
        panel->RedrawMap();
    };
    for (const auto& [round, overlays] : {std::pair{0, true}, {1, false}, {0, true}}) {
        store(round, overlays);
        for (int k = 0; k < kViewSlots; ++k) {
            const QPoint at = point(k);
            EXPECT_TRUE(Near(At(at.x(), at.y()), colour(round, k), 4))
                << "slot " << k << " round " << round;
        }
        // The centre tile's opaque overlay half.
        EXPECT_EQ(Near(At(400, 200), kOverlay), overlays) << round;
        EXPECT_EQ(Near(At(400, 200), colour(round, 4), 4), !overlays) << round;
    }
}

TEST_F(MapPanelTest, CachedBytesThatAreNoTileShowNoDataAndAreNotFetchedAgain) {
    const TileAddress t = CentreTile();
    std::vector<uint8_t> broken = SatelliteJpeg();
    broken.resize(300);  // the header of a JPEG, cut short
    // Good pictures of other sizes than a tile's are not decoded at all.
    QImage big(512, 512, QImage::Format_RGB32);
    big.fill(kSatellite);
    QImage big_overlay(1024, 1024, QImage::Format_ARGB32);
    big_overlay.fill(kOverlay);
    struct Case {
        const char* what;
        std::vector<uint8_t> satellite, overlay;
    };
    const Case cases[] = {
        {"cut short", broken, broken},
        {"512 x 512 and 1024 x 1024", Encoded(big, "JPEG"), Encoded(big_overlay, "PNG")},
    };
    for (const Case& c : cases) {
        tiles.cache.DeleteAllTiles();
        ASSERT_TRUE(tiles.cache.StoreTile(TileLayer::kSatellite, t, c.satellite));
        ASSERT_TRUE(tiles.cache.StoreTile(TileLayer::kOverlay, t, c.overlay));
        panel->view_slots().ReloadAll();
        panel->RedrawMap();
        EXPECT_TRUE(Near(At(200, 200), kNoData)) << c.what;
        EXPECT_TRUE(Near(At(400, 200), kNoData)) << c.what;
        EXPECT_EQ(States()[4], (std::array<uint8_t, 2>{slot_state::kLoaded, slot_state::kLoaded}))
            << c.what;
        EXPECT_FALSE(panel->view_slots().Missing(TileLayer::kSatellite, t)) << c.what;
    }
}

// One tile of the view cannot be had (a 404 at the edge of coverage): it is
// asked for once, the scan goes on and the other slots fill, and the tile is
// asked again only once its wait is over.
TEST_F(MapPanelTest, ATileThatFailsWaitsWhileTheOtherSlotsFill) {
    ::sky::test::HttpServer server;
    ServeTiles(server);
    LoadMapFrom(server);
    const TileAddress centre = CentreTile();
    const TileAddress corner{centre.x - 1, centre.y - 1, centre.z};  // slot 0
    const std::string missing = Target(TileLayer::kSatellite, corner);
    server.Route(missing, ::sky::test::HttpAnswer::Status(404, std::string(300, 'n')));

    const auto all_but_one_loaded = [&] {
        const auto states = States();
        for (int k = 0; k < kViewSlots; ++k) {
            if (states[k][1] != slot_state::kLoaded) return false;
            if (k > 0 && states[k][0] != slot_state::kLoaded) return false;
        }
        return true;
    };
    ASSERT_TRUE(TickUntil(all_but_one_loaded)) << server.TotalRequests() << " requests";
    for (int tick = 0; tick < 10; ++tick) panel->MapTick();
    EXPECT_EQ(server.Requests(missing), 1);
    EXPECT_EQ(server.TotalRequests(), 1 + 18);  // the version page and every tile once
    EXPECT_EQ(States()[0][0], slot_state::kMissing);
    // Slot 0 shows "No data"; the others their satellite tile, left of the overlay.
    for (int k = 0; k < kViewSlots; ++k) {
        const auto at = [](int d) { return 196 + 256 * d + (d < 0 ? 100 : 30); };
        const int x = at(k / 3 - 1), y = at(k % 3 - 1);
        EXPECT_TRUE(Near(At(x, y), k == 0 ? kNoData : kSatellite, 4)) << "slot " << k;
    }

    // Two seconds on, it is asked once more; then it waits four.
    tiles.now += std::chrono::seconds(2);
    EXPECT_TRUE(TickUntil([&] { return server.Requests(missing) == 2; }));
    tiles.now += std::chrono::milliseconds(3900);
    for (int tick = 0; tick < 10; ++tick) panel->MapTick();
    EXPECT_EQ(server.Requests(missing), 2);
}

// A new view asks for all its missing tiles at once: four transfers go out
// side by side, the centre tile's first, then its nearest neighbour's (the
// centre is left of the middle of its tile), and the rest as those end.
TEST_F(MapPanelTest, ANewViewFillsWithSeveralTransfersInFlightNearestTheCentreFirst) {
    ::sky::test::HttpServer server;
    // The first four are answered after 3 s: all four are asked for long
    // before any answer comes.
    ServeTiles(server, std::chrono::seconds(3), 4);
    LoadMapFrom(server);
    const TPixel c = panel->view().centre_pixel();
    const TileAddress t{c.x / 256, c.y / 256, panel->view().zoom()};
    CentreOn({t.x * 256 + 60, t.y * 256 + 100});
    panel->MapTick();
    // The redraw that finds the tiles missing asks for them.
    ASSERT_TRUE(server.WaitForRequests(1 + 4, std::chrono::milliseconds(2500)));
    // No fifth while the four are answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::vector<::sky::test::HttpRequest> log = server.RequestLog();
    ASSERT_EQ(log.size(), 1u + 4);
    std::set<std::string> first;
    for (size_t i = 1; i < log.size(); ++i) first.insert(log[i].target);
    const TileAddress left{t.x - 1, t.y, t.z};
    EXPECT_EQ(first, (std::set<std::string>{Target(TileLayer::kSatellite, t),
                                            Target(TileLayer::kOverlay, t),
                                            Target(TileLayer::kSatellite, left),
                                            Target(TileLayer::kOverlay, left)}));
    ASSERT_TRUE(TickUntil([&] { return AllLoaded(); }));
    EXPECT_EQ(server.TotalRequests(), 1 + 18);  // the version page and every tile once
}

// A server that answers 429 with a Retry-After gets no request before that
// time is up; then the view fills.
TEST_F(MapPanelTest, ARefusalsRetryAfterHoldsEveryTile) {
    ::sky::test::HttpServer server;
    std::atomic<bool> refused{false};
    server.RouteMatching([&refused](const ::sky::test::HttpRequest& r)
                             -> std::optional<::sky::test::HttpAnswer> {
        if (r.target == "/maps" || refused.exchange(true)) return std::nullopt;
        return ::sky::test::HttpAnswer::Status(429).With("Retry-After", "5");
    });
    // The others in flight end after the refusal.
    ServeTiles(server, std::chrono::milliseconds(300));
    LoadMapFrom(server);
    CentreTile();
    panel->MapTick();
    ASSERT_TRUE(::sky::test::ProcessUntil([&] { return server.TotalRequests() == 1 + 4; }));
    const auto ticks_without_requests = [&] {
        for (int tick = 0; tick < 5; ++tick) {
            panel->MapTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        return server.TotalRequests() == 1 + 4;
    };
    EXPECT_TRUE(ticks_without_requests());
    tiles.now += std::chrono::milliseconds(4999);
    EXPECT_TRUE(ticks_without_requests());
    tiles.now += std::chrono::milliseconds(1);
    ASSERT_TRUE(TickUntil([&] { return AllLoaded(); }));
    EXPECT_EQ(server.TotalRequests(), 1 + 18 + 1);  // the refused tile twice
}

TEST_F(MapPanelTest, NothingCachedAndLoadMapUnticked) {
    CentreTile();
    panel->RedrawMap();  // the drag is applied: positions below are in the final view
    link.telemetry.home_lat = PositionAt(100, 400).lat;
    link.telemetry.home_lon = PositionAt(100, 400).lon;
    const TLatLon point = PositionAt(400, 480);
    const TLatLon target = PositionAt(400, 100);
    const TLatLon vehicle = PositionAt(100, 100);
    panel->SetPath({point});
    link.telemetry.target_lat = target.lat;
    link.telemetry.target_lon = target.lon;
    link.telemetry.vehicle_lat = vehicle.lat;
    link.telemetry.vehicle_lon = vehicle.lon;
    for (int tick = 0; tick < 5; ++tick) panel->MapTick();

    EXPECT_TRUE(tiles.downloader.TilesIdle());  // no request without "Load map"
    // Nine blue tiles: slot columns start at x = -60, 196 and 452, rows alike.
    for (int x : {70, 226, 482}) {
        for (int y : {70, 226, 482}) EXPECT_TRUE(Near(At(x, y), kNoData)) << x << "," << y;
    }
    // "No data" written at (100, 128) of the centre tile: white text there only.
    int text = 0;
    for (int y = 196 + 128; y < 196 + 148; ++y) {
        for (int x = 196 + 100; x < 196 + 160; ++x) text += Near(At(x, y), Qt::white, 60);
    }
    EXPECT_GT(text, 20);
    EXPECT_TRUE(Near(At(196 + 98, 196 + 126), kNoData));
    EXPECT_TRUE(Near(At(196 + 100, 196 + 120), kNoData));
    // Crosshair in the button-face colour.
    const QColor face = panel->palette().color(QPalette::Button);
    for (int i : {0, 128, 300, 511}) {
        EXPECT_TRUE(Near(At(256, i), face)) << i;
        EXPECT_TRUE(Near(At(i, 256), face)) << i;
    }
    // The lime path from home to the point, then the four markers.
    int lime = 0;
    for (int y = 430; y < 450; ++y) lime += Near(At(250, y), kLime);
    EXPECT_EQ(lime, 1);
    EXPECT_TRUE(
        MarkerDrawnAt(MarkerKind::kHome, {link.telemetry.home_lat, link.telemetry.home_lon}));
    EXPECT_TRUE(MarkerDrawnAt(MarkerKind::kPoint, point));
    EXPECT_TRUE(MarkerDrawnAt(MarkerKind::kTarget, target));
    EXPECT_TRUE(MarkerDrawnAt(MarkerKind::kVehicle, vehicle));
    EXPECT_EQ(panel->findChild<QLabel*>("Label9")->text().toStdString(),
              panel->view().CentreText());
}

TEST_F(MapPanelTest, TargetAndVehicleAtLatitudeZeroAreNotDrawn) {
    panel->view().SetCentre({0.0004, 10});
    panel->RedrawMap();
    const TLatLon at_zero{0, PositionAt(400, 0).lon};  // about 74 pixels below the centre
    const TLatLon beside = PositionAt(400, 150);
    struct Case {
        TLatLon target, vehicle;
        bool target_drawn, vehicle_drawn;
    };
    const Case cases[] = {
        {at_zero, beside, false, true},
        {beside, at_zero, true, false},
    };
    for (const Case& c : cases) {
        link.telemetry.target_lat = c.target.lat;
        link.telemetry.target_lon = c.target.lon;
        link.telemetry.vehicle_lat = c.vehicle.lat;
        link.telemetry.vehicle_lon = c.vehicle.lon;
        panel->RedrawMap();
        EXPECT_EQ(MarkerDrawnAt(MarkerKind::kTarget, c.target), c.target_drawn);
        EXPECT_EQ(MarkerDrawnAt(MarkerKind::kVehicle, c.vehicle), c.vehicle_drawn);
    }
}

TEST_F(MapPanelTest, SlotReloadsOnlyWhenTheWorkerMarksIt) {
    const TileAddress t = CentreTile();
    panel->RedrawMap();
    EXPECT_TRUE(Near(At(200, 200), kNoData));
    // Stored as the worker does; until the slot is marked it is not looked up.
    Store(TileLayer::kSatellite, t);
    Store(TileLayer::kOverlay, t);
    panel->RedrawMap();
    EXPECT_TRUE(Near(At(200, 200), kNoData));
    panel->view_slots().MarkArrived(TileLayer::kSatellite, t);
    panel->RedrawMap();
    EXPECT_TRUE(Near(At(200, 200), kSatellite, 4));
    EXPECT_TRUE(Near(At(400, 200), kSatellite, 4));
    panel->view_slots().MarkArrived(TileLayer::kOverlay, t);
    panel->RedrawMap();
    EXPECT_TRUE(Near(At(200, 200), kSatellite, 4));
    EXPECT_TRUE(Near(At(400, 200), kOverlay));
}

TEST_F(MapPanelTest, OverlayStaysOverASatelliteTileThatArrivesLater) {
    const TileAddress t = CentreTile();
    Store(TileLayer::kOverlay, t);
    panel->RedrawMap();
    EXPECT_TRUE(Near(At(200, 200), kNoData));
    EXPECT_TRUE(Near(At(400, 200), kOverlay));
    Store(TileLayer::kSatellite, t);
    panel->view_slots().MarkArrived(TileLayer::kSatellite, t);
    panel->RedrawMap();
    EXPECT_TRUE(Near(At(200, 200), kSatellite, 4));
    EXPECT_TRUE(Near(At(400, 200), kOverlay));
}

TEST_F(MapPanelTest, DeletionsFromTheMenuReloadEverySlot) {
    struct Case {
        const char* action;
        bool far_tile_kept;    // same zoom, outside the view
        bool other_zoom_kept;  // the centre tile's place one level up
    };
    const Case cases[] = {
        {"ReloadView", true, true},
        {"ClearZoomLevel", false, true},
        {"ClearAllMap", false, false},
    };
    for (const Case& c : cases) {
        const TileAddress t = CentreTile();
        const TileAddress far{t.x + 5, t.y, t.z};
        const TileAddress up{t.x / 2, t.y / 2, t.z - 1};
        for (TileAddress a : {t, far, up}) Store(TileLayer::kSatellite, a);
        Store(TileLayer::kOverlay, t);
        panel->view_slots().ReloadAll();
        panel->RedrawMap();
        ASSERT_TRUE(Near(At(200, 200), kSatellite, 4)) << c.action;

        panel->findChild<QAction*>(c.action)->trigger();
        EXPECT_FALSE(panel->map_busy());
        for (const auto& s : States()) {
            EXPECT_EQ(s, (std::array<uint8_t, 2>{slot_state::kReload, slot_state::kReload}))
                << c.action;
        }
        EXPECT_FALSE(tiles.cache.HasTile(TileLayer::kSatellite, t)) << c.action;
        EXPECT_FALSE(tiles.cache.HasTile(TileLayer::kOverlay, t)) << c.action;
        EXPECT_EQ(tiles.cache.HasTile(TileLayer::kSatellite, far), c.far_tile_kept) << c.action;
        EXPECT_EQ(tiles.cache.HasTile(TileLayer::kSatellite, up), c.other_zoom_kept) << c.action;
        panel->RedrawMap();
        EXPECT_TRUE(Near(At(200, 200), kNoData)) << c.action;
        tiles.cache.DeleteAllTiles();
    }
}

TEST_F(MapPanelTest, CompressDbPausesTheTimerAndUpdateMapVersionIsDisabled) {
    timer.start(300);
    panel->findChild<QAction*>("CompressDB")->trigger();
    EXPECT_EQ(tiles.compactions, 1);
    EXPECT_TRUE(timer.isActive());
    EXPECT_FALSE(panel->map_busy());
    EXPECT_FALSE(panel->findChild<QAction*>("UpdateMapVersion")->isEnabled());
}

TEST_F(MapPanelTest, MissingMarkerFilesAreNamedAndPlainPinsDrawn) {
    const QStringList missing = panel->OnStoreOpened(ImageFolder() + "/no such folder");
    ASSERT_EQ(missing.size(), 4);
    EXPECT_TRUE(missing[0].endsWith("no such folder/_home.png"));
    CentreTile();
    panel->RedrawMap();
    link.telemetry.home_lat = PositionAt(100, 100).lat;
    link.telemetry.home_lon = PositionAt(100, 100).lon;
    panel->RedrawMap();
    // A white pin of 12 x 16 pixels with its point on home.
    const TPixel at = *panel->view().ViewPoint({link.telemetry.home_lat, link.telemetry.home_lon});
    EXPECT_TRUE(Near(At(at.x, at.y - 10), Qt::white));
    EXPECT_TRUE(Near(At(at.x, at.y - 20), kNoData));
}

// A marker picture with twice the pixels ("_home@2x.png") is taken when
// there is one and covers the same place, pixel for pixel at 200 %.
TEST(MapMarkers, APictureWithTwiceThePixelsIsDrawnInDevicePixels) {
    QTemporaryDir folder;
    for (const char* name : {"/_home.png", "/_marker.png", "/_target.png", "/_vehicle.png"}) {
        ASSERT_TRUE(QFile::copy(ImageFolder() + name, folder.path() + name));
    }
    const QImage home = QImage(ImageFolder() + "/_home.png").convertToFormat(QImage::Format_ARGB32);
    const QImage sharp = home.scaled(home.size() * 2);
    ASSERT_TRUE(sharp.save(folder.filePath("_home@2x.png")));
    TMapMarkers markers;
    EXPECT_TRUE(markers.Load(folder.path()).isEmpty());
    EXPECT_EQ(markers[MarkerKind::kHome].devicePixelRatio(), 2.0);
    EXPECT_EQ(markers[MarkerKind::kHome].deviceIndependentSize().toSize(), home.size());
    EXPECT_EQ(markers[MarkerKind::kPoint].devicePixelRatio(), 1.0);

    QImage canvas(200, 200, QImage::Format_ARGB32);
    canvas.setDevicePixelRatio(2.0);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    DrawMarker(p, markers[MarkerKind::kHome], {50, 60});
    p.end();
    const int left = (50 - home.width() / 2) * 2, top = (60 - home.height()) * 2;
    int opaque = 0;
    for (int y = 0; y < sharp.height(); ++y) {
        for (int x = 0; x < sharp.width(); ++x) {
            if (qAlpha(sharp.pixel(x, y)) != 255) continue;
            EXPECT_TRUE(Near(canvas.pixel(left + x, top + y), QColor(sharp.pixel(x, y))))
                << x << "," << y;
            ++opaque;
        }
    }
    EXPECT_GT(opaque, 80);
}

}  // namespace
}  // namespace sky::console
