// The map menu's offline items on a real database and a real HTTP server on
// 127.0.0.1: the area dialog's count and refusal, a download with its
// progress window, cancel, resume, discard, the coverage check, the cache line.
#include "mission/offline_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QWidget>
#include <thread>

#include "mission/offline_progress.h"
#include "store/map_sources.h"
#include "store/offline_areas.h"
#include "store/settings_store.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tile_heads.h"

namespace sky::console {
namespace {

using namespace std::chrono_literals;

// The head of a 256 x 256 tile, padded.
std::string TileBody(TileLayer layer) {
    const std::vector<uint8_t> head = layer == TileLayer::kSatellite
                                          ? ::sky::test::JpegHead(256, 256, 1000)
                                          : ::sky::test::PngHead(256, 256, 1000);
    return {head.begin(), head.end()};
}

// Looks every 5 ms for up to 30 s, with one last look after the deadline in case the final sleep
// ran past it. It sleeps without running Qt's event loop, so timers and queued signals of this
// thread do not fire while it waits.
bool WaitUntil(const std::function<bool()>& done) {
    for (auto until = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(5ms)) {
        if (done()) return true;
    }
    return done();
}

// Builds the menu on a store in a temporary folder and replaces the map and the dialogs with
// fields of the fixture. A test sets those fields, clicks an action or calls its handler, and then
// reads the queue, the cache, the server's request count and the texts. No dialog waits for a
// user.
class OfflineMenuTest : public ::testing::Test {
protected:
    // The store has to be open before the hosts are saved in it, and both hosts are saved before
    // the menu is built, so no download can start with other hosts.
    void SetUp() override {
        ASSERT_TRUE(store.OpenStore()) << store.OpenError();
        // The tile hosts point at the test server.
        store.SaveText("Map_sat_host", server.host());
        store.SaveText("Map_overlay_host", server.host());
        server.RouteMatching([](const test::HttpRequest& r) -> std::optional<test::HttpAnswer> {
            test::HttpAnswer answer;
            if (r.target.starts_with("/kh/")) {
                answer.body = TileBody(TileLayer::kSatellite);
            } else if (r.target.starts_with("/vt/")) {
                answer.body = TileBody(TileLayer::kOverlay);
            } else {
                return std::nullopt;
            }
            return answer;
        });
        // The lambdas read the fixture's fields when they are called, so a test may change the
        // zoom, path or source after the menu exists. The version is a fixed text, which spares
        // the runs a request for it.
        TOfflineSources sources;
        sources.zoom = [this] { return zoom; };
        sources.centre_pixel = [this] { return centre; };
        sources.mission_path = [this] { return path; };
        sources.map_version = [] { return std::string("123"); };
        sources.source = [this] { return shown_source; };
        TOfflineDialogs dialogs;
        dialogs.run_area_dialog = [this](TOfflineAreaDialog& d) { return area_dialog(d); };
        dialogs.ask_zoom = [this](int current) {
            offered_zoom = current;
            return chosen_zoom;
        };
        dialogs.show_message = [this](const QString& text) { messages << text; };
        offline = new TOfflineMenu(menu, store, sources, &window, dialogs);
    }

    // Goes before the menu, window and store it was built with, which are destroyed with the
    // fixture after TearDown. If SetUp stopped early the pointer is still null, and deleting null
    // does nothing.
    void TearDown() override { delete offline; }

    // Waits for the run and lets the progress window see its end.
    void FinishRun() {
        // The wait runs no event loop, so once the downloader has stopped the window is polled by
        // hand; after that its status text is the end text.
        ASSERT_TRUE(WaitUntil([&] { return !offline->downloader().Running(); }));
        ASSERT_NE(offline->progress(), nullptr);
        offline->progress()->Poll();
    }

    // The order of these members matters: the store opens a file in the folder, and the cache and
    // queue work on the store. Destruction runs in reverse, so the store is gone before its
    // folder.
    test::TempFolder folder;
    test::HttpServer server;
    SettingsStore store{folder.File("tq_data")};
    TileCache cache{store};
    OfflineQueue queue{store};
    QWidget window;
    QMenu menu;
    TOfflineMenu* offline = nullptr;

    int64_t shown_source = kBuiltInSource;
    int zoom = 17;
    // The middle of tile (1000, 2000) at zoom 17. The visible area is the 3x3 block around it,
    // columns 999 to 1001 and rows 1999 to 2001: 9 places, or 18 tiles with both layers.
    TPixel centre{1000 * 256 + 128, 2000 * 256 + 128};
    // A single point is not yet a mission: with this default the dialog's path choice is disabled.
    std::vector<TLatLon> path{{0, 0}};
    // By default the area dialog is declined; a test that wants a download returns true.
    std::function<bool(TOfflineAreaDialog&)> area_dialog = [](TOfflineAreaDialog&) {
        return false;
    };
    // Left empty, it stands for a cancelled zoom question.
    std::optional<int> chosen_zoom;
    int offered_zoom = 0;
    QStringList messages;
};

TEST_F(OfflineMenuTest, TheItemsAreAddedToTheMapMenu) {
    QStringList texts;
    for (QAction* a : menu.actions()) {
        if (!a->isSeparator() && a->isVisible()) texts << a->text();
    }
    // Resume and discard are missing from this list because the queue is empty.
    EXPECT_EQ(texts, (QStringList{"Download area for offline use...", "Check offline coverage...",
                                  "Cache: 0 tiles, 0.0 MB"}));
    EXPECT_FALSE(offline->usage_line()->isEnabled());
}

TEST_F(OfflineMenuTest, TheCacheLineIsRefreshedWhenTheMenuOpens) {
    for (int x = 0; x < 3; ++x) {
        // 3 x 700 KiB is 2100 KiB, and 2100 / 1024 = 2.05, shown as 2.1: a megabyte here is 1024 x
        // 1024 bytes.
        ASSERT_TRUE(
            cache.StoreTile(TileLayer::kSatellite, {x, 0, 5}, std::vector<uint8_t>(700 * 1024, 1)));
    }
    // Emitted by hand, without opening the menu. The text is read right after, so the refresh has
    // to happen within the signal.
    emit menu.aboutToShow();
    EXPECT_EQ(offline->usage_line()->text(), "Cache: 3 tiles, 2.1 MB");
}

TEST_F(OfflineMenuTest, TheDialogShowsTheCountAndTheDownloadStoresTheArea) {
    // One of the 18 tiles at zoom 17 is cached beforehand, so the counts below must leave it out.
    ASSERT_TRUE(cache.StoreTile(TileLayer::kOverlay, {1000, 2000, 17}, std::vector<uint8_t>(9)));
    area_dialog = [&](TOfflineAreaDialog& d) {
        EXPECT_EQ(d.deepest(), 19);  // two levels deeper to begin with
        // Zoom 17 to 19 is 9 + 36 + 144 = 189 places, 378 tiles in two layers, less the cached
        // one. At zoom 17 alone it is 18 - 1 = 17.
        EXPECT_EQ(d.CountText().toStdString(), "377 tiles to download (1 already cached).");
        d.SetDeepest(17);
        EXPECT_EQ(d.CountText().toStdString(), "17 tiles to download (1 already cached).");
        EXPECT_TRUE(d.CanDownload());
        return true;
    };
    int ended = 0;
    // Connected before the click, so the end of the run cannot be missed; it has to be reported
    // exactly once.
    QObject::connect(offline, &TOfflineMenu::RunEnded, [&] { ++ended; });
    offline->download_action()->trigger();
    FinishRun();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(offline->progress()->StatusText().toStdString(),
              "17 of 17 tiles ready for offline use (0.0 MB received).");
    // One request for each missing tile: the cached one is not fetched again, and nothing else is
    // asked of the server.
    EXPECT_EQ(server.TotalRequests(), 17);
    for (int x = 999; x <= 1001; ++x) {
        for (int y = 1999; y <= 2001; ++y) {
            EXPECT_TRUE(cache.HasTile(TileLayer::kSatellite, {x, y, 17}));
            EXPECT_TRUE(cache.HasTile(TileLayer::kOverlay, {x, y, 17}));
        }
    }
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_FALSE(offline->resume_action()->isVisible());
    EXPECT_TRUE(offline->download_action()->isEnabled());
}

TEST_F(OfflineMenuTest, AnAreaOverTheLimitIsRefused) {
    // Along the equator, 45 degrees, at zoom 10 to 14: 23,898 tiles.
    zoom = 10;
    // At zoom z the path with its margin takes 2^z / 8 + 3 columns by 3 rows. Zoom 10 to 14 adds
    // up to 3 x (3968 + 15) = 11,949 places, doubled for the two layers. Up to zoom 12 it is 5,430
    // tiles, which is allowed.
    path = {{0, 0}, {0, 45}};
    area_dialog = [&](TOfflineAreaDialog& d) {
        d.SetArea(TOfflineArea::kPath);
        d.SetDeepest(14);
        EXPECT_FALSE(d.CanDownload());
        EXPECT_EQ(d.CountText().toStdString(),
                  "This area would take 23,898 tiles; at most 20,000 can be downloaded at once. "
                  "Choose a smaller area or fewer zoom levels.");
        d.SetDeepest(12);
        EXPECT_TRUE(d.CanDownload());
        // Shown with the short count, the refusal is shown whole.
        d.show();
        QCoreApplication::processEvents();
        d.SetDeepest(14);
        QCoreApplication::processEvents();
        // Found by object name, so renaming the label in the dialog breaks this test. The refusal
        // wraps onto more lines than the short count; heightForWidth gives the height the wrapped
        // text needs at the label's present width.
        const auto* count = d.findChild<QLabel*>("offline_count");
        EXPECT_GE(count->height(), count->heightForWidth(count->width()));
        return true;  // even if it were accepted, nothing is queued
    };
    offline->DownloadAreaClick();
    // The dialog returned true, yet the menu applies the limit itself: it shows the refusal and
    // opens no progress window.
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(offline->progress(), nullptr);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("This area would take 23,898 tiles"));
    EXPECT_EQ(server.TotalRequests(), 0);
}

TEST_F(OfflineMenuTest, WithoutMissionPointsOnlyTheVisibleAreaIsOffered) {
    area_dialog = [&](TOfflineAreaDialog& d) {
        EXPECT_FALSE(d.findChild<QWidget*>("offline_mission_path")->isEnabled());
        EXPECT_EQ(d.area(), TOfflineArea::kView);
        return false;
    };
    offline->DownloadAreaClick();
    EXPECT_EQ(queue.Count(), 0);
}

TEST_F(OfflineMenuTest, CancelKeepsTheRestForResume) {
    // With the server stalled no tile can finish before the cancel, which makes the "0 of 18"
    // below certain. The wait for requests makes sure that the run is really under way.
    server.StallAll(true);
    area_dialog = [](TOfflineAreaDialog& d) {
        d.SetDeepest(17);
        return true;
    };
    offline->DownloadAreaClick();
    ASSERT_TRUE(server.WaitForRequests(4, 30s));
    emit menu.aboutToShow();
    EXPECT_FALSE(offline->download_action()->isEnabled());  // one run at a time
    offline->progress()->CancelClick();
    // The click itself sets this text; the end text replaces it once the run has stopped and the
    // window has polled.
    EXPECT_EQ(offline->progress()->StatusText(), "Stopping...");
    FinishRun();
    EXPECT_EQ(offline->progress()->StatusText().toStdString(),
              "Stopped after 0 of 18 tiles (0.0 MB received). 18 tiles left: \"Resume offline "
              "download\" in the map menu picks them up.");
    // The longer end text is shown whole: the window grows to it.
    QCoreApplication::processEvents();
    const auto* text = offline->progress()->findChild<QLabel*>("offline_progress_text");
    ASSERT_TRUE(offline->progress()->isVisible());
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    // A cancelled run leaves its unfinished tiles in the queue, here all 18, and the resume item
    // takes its count from there.
    EXPECT_EQ(queue.Count(), 18);
    EXPECT_TRUE(offline->resume_action()->isVisible());
    EXPECT_EQ(offline->resume_action()->text(), "Resume offline download (18 tiles left)");

    // Resumed with the server answering: the whole queue is fetched.
    server.StallAll(false);
    // Resuming opens no area dialog: the tiles come from the queue, and progress counts afresh
    // from 0 of the 18 left.
    offline->resume_action()->trigger();
    FinishRun();
    EXPECT_EQ(offline->progress()->StatusText().toStdString(),
              "18 of 18 tiles ready for offline use (0.0 MB received).");
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_FALSE(offline->resume_action()->isVisible());
}

TEST_F(OfflineMenuTest, DiscardEmptiesTheQueue) {
    // One place in both layers makes two queue entries, hence "2 tiles left".
    const std::vector<OfflineTile> tiles{{TileLayer::kSatellite, {1, 2, 3}},
                                         {TileLayer::kOverlay, {1, 2, 3}}};
    ASSERT_TRUE(queue.Add(tiles));
    // The queue was filled behind the menu's back; the menu catches up when it is about to open.
    // After the discard below, both items are hidden without another opening.
    emit menu.aboutToShow();
    EXPECT_TRUE(offline->discard_action()->isVisible());
    EXPECT_EQ(offline->discard_action()->text(), "Discard offline download (2 tiles left)");
    offline->discard_action()->trigger();
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_FALSE(offline->discard_action()->isVisible());
    EXPECT_FALSE(offline->resume_action()->isVisible());
}

TEST_F(OfflineMenuTest, CoverageIsCheckedAtTheChosenZoom) {
    path = {{0, 0}, {60, 0}};  // rows 4 to 8 of column 8 at zoom 4
    // chosen_zoom is still empty, so this first check ends at the question. The zoom offered is
    // the map's own, 17.
    offline->CheckCoverageClick();
    EXPECT_EQ(offered_zoom, 17);
    EXPECT_TRUE(messages.empty());  // cancelled
    chosen_zoom = 4;
    // Five places in two layers are 10 tiles. Caching the satellite tiles alone leaves exactly the
    // 5 overlay tiles missing.
    for (int y = 4; y <= 8; ++y) {
        ASSERT_TRUE(cache.StoreTile(TileLayer::kSatellite, {8, y, 4}, std::vector<uint8_t>(9)));
    }
    offline->coverage_action()->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].toStdString(),
              "At zoom 4, 5 of the 10 tiles under the mission path are not cached (0 satellite, 5 "
              "overlay).");
}

TEST_F(OfflineMenuTest, ClosingTheProgressWindowCancels) {
    server.StallAll(true);
    area_dialog = [](TOfflineAreaDialog& d) {
        d.SetDeepest(17);
        return true;
    };
    offline->DownloadAreaClick();
    ASSERT_TRUE(server.WaitForRequests(1, 30s));
    // Qt leads a dialog's close button and Escape key to reject(), so this is the user closing the
    // window. The window object has to outlive it, since FinishRun still polls it.
    offline->progress()->reject();
    FinishRun();
    EXPECT_EQ(offline->downloader().progress().state, AreaRunState::kCancelled);
    EXPECT_EQ(queue.Count(), 18);
}

TEST(OfflineTexts, ProgressAndEnds) {
    AreaProgress p;
    p.total = 1234;
    p.done = 600;
    // 5 MiB and 300 KiB is 5.29 MiB, shown as 5.3.
    p.bytes = 5 * 1024 * 1024 + 300 * 1024;
    EXPECT_EQ(ProgressText(p).toStdString(), "Tiles: 600 / 1,234    Received: 5.3 MB");
    // Zero counts were left out of the first text. Once set, the failures join the same line and
    // the wait gets a line of its own.
    p.failed = 2;
    p.waiting_s = 30;
    EXPECT_EQ(ProgressText(p).toStdString(),
              "Tiles: 600 / 1,234    Received: 5.3 MB    Failed: 2\nThe server asked to wait: 30 "
              "s");
    struct Case {
        AreaRunState state;
        int64_t failed;
        const char* text;
    };
    const Case cases[] = {
        {AreaRunState::kFinished, 0, "600 of 1,234 tiles ready for offline use (5.3 MB received)."},
        {AreaRunState::kFinished, 1,
         "600 of 1,234 tiles ready for offline use (5.3 MB received); 1 tile could not be "
         "downloaded. \"Resume offline download\" in the map menu tries them again."},
        {AreaRunState::kCancelled, 0,
         "Stopped after 600 of 1,234 tiles (5.3 MB received). 634 tiles left: \"Resume offline "
         "download\" in the map menu picks them up."},
        {AreaRunState::kNoVersion, 0,
         "The imagery version could not be read from the map service page; nothing was "
         "downloaded. The tiles stay queued."},
    };
    // The cases share p, so total, done and bytes stay as set above, and so does waiting_s, which
    // no end text mentions.
    for (const Case& c : cases) {
        p.state = c.state;
        p.failed = c.failed;
        // 634 is 1,234 - 600, the number of tiles left. It is passed separately and appears in the
        // cancelled text alone; a finished run speaks of its failures instead.
        EXPECT_EQ(RunEndText(p, 634).toStdString(), c.text);
    }
}

TEST_F(OfflineMenuTest, TheSourceShownIsDownloadedFromItsServerAndKeptAsAnArea) {
    MapSources sources(store);
    TileSource field;
    field.name = "Field";
    field.url_template = server.Url("/xyz/{z}/{x}/{y}.png");
    // The same as the map's zoom: levels 18 and 19, which the dialog also starts with, add no
    // tiles. That leaves 9 places in one layer.
    field.max_zoom = 17;
    // Add returns a variant; std::get throws if it holds something other than an id, which fails
    // the test here.
    shown_source = std::get<int64_t>(sources.Add(field));
    server.RouteMatching([](const test::HttpRequest& r) -> std::optional<test::HttpAnswer> {
        if (!r.target.starts_with("/xyz/")) return std::nullopt;
        return test::HttpAnswer::Ok(TileBody(TileLayer::kOverlay));
    });
    area_dialog = [&](TOfflineAreaDialog& d) {
        // One layer, and nothing deeper than the source serves.
        EXPECT_EQ(d.CountText().toStdString(), "9 tiles to download (0 already cached).");
        return true;
    };
    offline->download_action()->trigger();
    FinishRun();
    EXPECT_EQ(server.TotalRequests(), 9);
    for (int x = 999; x <= 1001; ++x) {
        for (int y = 1999; y <= 2001; ++y) EXPECT_GE(sources.FindTile(shown_source, {x, y, 17}), 0);
    }
    // Tiles of an added source are found through MapSources under its id; the cache of the
    // built-in map stays empty.
    EXPECT_EQ(cache.CountUsage().tiles, 0);
    const std::vector<OfflineArea> areas = OfflineAreas(store).List();
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].source, shown_source);
    // The name carries the range chosen in the dialog, 17 to 19, not the levels that had tiles.
    EXPECT_EQ(areas[0].name, "Visible area, zoom 17-19");

    // An imported source has no server.
    TileSource imported;
    imported.name = "Imported";
    // No url_template is set, and that is what marks the source as having no server.
    shown_source = std::get<int64_t>(sources.Add(imported));
    offline->download_action()->trigger();
    // Stops the test if there is no message, because back() must not be called on an empty list.
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.back(),
              "The map source \"Imported\" was imported from a file: it has no server to download "
              "from.");
}

}  // namespace
}  // namespace sky::console
