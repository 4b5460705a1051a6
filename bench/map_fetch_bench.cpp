// How long a new 3 x 3 view of the mission window's map takes to fill from a
// tile server on 127.0.0.1 that answers each tile in 8 ms: the map timer ticks
// every 300 ms as in the window, from the tick that first shows the view to
// the one that shows all eighteen tiles (satellite and overlay) from the
// cache. Each round pans to a place never fetched before.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QThread>
#include <QTimer>
#include <chrono>

#include "bench/offscreen_app.h"
#include "bench/tile_pictures.h"
#include "mission/map_panel.h"
#include "platform/tile_downloader.h"
#include "store/settings_store.h"
#include "store/tile_cache.h"
#include "tests/support/http_server.h"
#include "tests/support/memory_settings.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace sky;
using namespace sky::console;
using Clock = std::chrono::steady_clock;

constexpr auto kServerTime = std::chrono::milliseconds(8);
constexpr auto kTick = std::chrono::milliseconds(300);

struct FetchSetup {
    FetchSetup()
        : downloader(cache, folder.File("6a2d7f48.bin")),
          panel(link, settings, TMapTiles{cache, downloader, {}}, timer) {
        store.OpenStore();
        server.Route("/maps", test::HttpAnswer::Ok("'//khms.test/kh?v=123&'"));
        server.RouteMatching([jpeg = bench::SatellitePicture(), png = bench::OverlayPicture()](
                                 const test::HttpRequest& r) -> std::optional<test::HttpAnswer> {
            if (r.target.starts_with("/kh/")) return test::HttpAnswer::Ok(jpeg).After(kServerTime);
            if (r.target.starts_with("/vt/")) return test::HttpAnswer::Ok(png).After(kServerTime);
            return std::nullopt;
        });
        MapService service;
        service.satellite_host = service.overlay_host = server.host();
        service.service_page = server.Url("/maps");
        service.version_domain = "khms.test";
        downloader.SetService(service);
        downloader.SetTileArrived(
            [this](TileLayer layer, TileAddress t) { panel.view_slots().MarkArrived(layer, t); });
        panel.OnStoreOpened(QStringLiteral(SKY_IMAGE_DIR));
        panel.findChild<QCheckBox*>("CheckBox3")->click();  // "Load map": the version page
        while (!downloader.Idle()) QThread::msleep(1);
    }

    bool Filled() {
        for (int k = 0; k < kViewSlots; ++k) {
            if (panel.view_slots()[k].satellite_state != slot_state::kLoaded ||
                panel.view_slots()[k].overlay_state != slot_state::kLoaded) {
                return false;
            }
        }
        return true;
    }

    QApplication& app = bench::OffscreenApp();
    test::HttpServer server;
    test::TempFolder folder;
    SettingsStore store{folder.File("tq_data")};
    TileCache cache{store};
    TileDownloader downloader;
    TLink link;
    test::MemorySettings settings;
    QTimer timer;
    TMapPanel panel;
};

void BM_NewViewFilledFromALocalServer(benchmark::State& state) {
    FetchSetup setup;
    TMapPanel& panel = setup.panel;
    const int zoom = panel.view().zoom();
    int64_t ticks = 0;
    int round = 0;
    for (auto _ : state) {
        // Three tiles further east each round: none of them fetched yet.
        ++round;
        const int64_t x = int64_t{256} * (100000 + 3 * round) + 100;
        panel.view().SetCentre(PixelToLatLon(static_cast<double>(x), 256.0 * 90000 + 100, zoom));
        const auto start = Clock::now();
        for (auto next = start;; next += kTick) {
            while (Clock::now() < next) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                QThread::usleep(500);
            }
            panel.MapTick();
            ++ticks;
            if (setup.Filled()) break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["ticks"] = benchmark::Counter(static_cast<double>(ticks) / state.iterations());
    state.counters["requests"] =
        benchmark::Counter(static_cast<double>(setup.server.TotalRequests() - 1) /
                           state.iterations());
}
BENCHMARK(BM_NewViewFilledFromALocalServer)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
