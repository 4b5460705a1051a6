// The offline area downloader against a real HTTP server on 127.0.0.1 and a
// real database: tiles stored once, a cut-short run resumed without fetching
// anything twice, refusals honoured, failing tiles given up, cancel.
#include "platform/area_downloader.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>

#include "store/map_sources.h"
#include "store/settings_store.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tile_heads.h"

namespace sky {
namespace {

using namespace std::chrono_literals;
using test::HttpAnswer;
using Clock = std::chrono::steady_clock;

// Copies by iterators, so zero bytes inside an image head don't end the string early.
std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Bodies that pass the tile checks: the head of a 256 x 256 JPEG (JFIF) or
// PNG, padded past 100 bytes and made distinct by the tile's place.
std::string TileBody(const OfflineTile& t) {
    // The layer decides the format, JPEG for satellite and PNG for overlay; a body in the other
    // format counts as a bad tile in the built-in layers.
    std::string body = Text(t.layer == TileLayer::kSatellite ? test::JpegHead(256, 256, 0)
                                                             : test::PngHead(256, 256, 0));
    body += "x=" + std::to_string(t.tile.x) + " y=" + std::to_string(t.tile.y) +
            " z=" + std::to_string(t.tile.z);
    // Lengths run from 180 to 186 bytes depending on x, so the byte total also tells neighbouring
    // tiles apart. For x = 150000 the remainder is 4 and the body has 184 bytes.
    body.resize(180 + t.tile.x % 7, '.');
    return body;
}

// Answers, built field by field.
HttpAnswer Answer(int status, std::string body = "") {
    HttpAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

HttpAnswer Ok(std::string body) { return Answer(200, std::move(body)); }

// An empty `retry_after` sends no header at all, which is a different case from a header without a
// usable value.
HttpAnswer Refusal(int status, std::string retry_after = "") {
    HttpAnswer a = Answer(status);
    if (!retry_after.empty()) a.headers = {{"Retry-After", retry_after}};
    return a;
}

// The request is received and counted but its answer doesn't complete, which keeps a transfer busy
// until it is cancelled.
HttpAnswer Stalled() {
    HttpAnswer a;
    a.stall = true;
    return a;
}

HttpAnswer Dropped() {
    HttpAnswer a;
    a.drop = true;
    return a;
}

HttpAnswer CutShort(std::string body) {
    HttpAnswer a = Ok(std::move(body));
    // The size is read from a.body because `body` has already been moved from. Announcing 4000
    // bytes more than are sent makes the transfer end early from the client's point of view.
    a.content_length = a.body.size() + 4000;
    return a;
}

// Both layers of `places` places at zoom 18.
std::vector<OfflineTile> Area(int places) {
    // Gives two tiles per place, satellite first, so Area(4) has 8 tiles and its first four are
    // both layers of the first two places.
    std::vector<OfflineTile> tiles;
    for (int i = 0; i < places; ++i) {
        for (TileLayer layer : {TileLayer::kSatellite, TileLayer::kOverlay}) {
            tiles.push_back({layer, {150000 + i, 80000, 18}});
        }
    }
    return tiles;
}

// Polls every 5 ms for up to 30 s. The last call after the loop catches a condition that came true
// during the final sleep.
template <typename Condition>
bool WaitUntil(Condition done) {
    for (auto until = Clock::now() + 30s; Clock::now() < until; std::this_thread::sleep_for(5ms)) {
        if (done()) return true;
    }
    return done();
}

// Joins a real database in a temporary folder, a local HTTP server and the downloader. Members are
// destroyed in reverse order, so the downloader goes before the queue, cache and store it works
// with; keep it declared last.
class AreaDownloaderTest : public ::testing::Test {
protected:
    // Tiles and the service page both come from the local server. The version domain is the marker
    // searched for in that page, and the short first pause keeps the retry tests quick. A test
    // that changes `options` later has to build a new downloader, since this one was made with the
    // values set here.
    void SetUp() override {
        ASSERT_TRUE(store.OpenStore()) << store.OpenError();
        service.satellite_host = server.host();
        service.overlay_host = server.host();
        service.service_page = server.Url("/maps");
        service.version_domain = "khms0.test";
        service.referer = "https://maps.test/";
        options.first_pause = 200ms;
        downloader = std::make_unique<AreaDownloader>(store, options);
    }

    // The path and query a tile is asked for.
    std::string Target(const OfflineTile& t, const std::string& version = "123") {
        // TileUrl returns a full address, while the server's routes and counters go by path and
        // query, so the scheme and host are cut off the front.
        const std::string url = TileUrl(t.layer, t.tile, version, service);
        return url.substr(std::string("http://").size() + server.host().size());
    }

    // The version is part of the route, so a tile asked for with another version doesn't find its
    // answer.
    void Serve(const std::vector<OfflineTile>& tiles, const std::string& version = "123") {
        for (const OfflineTile& t : tiles) server.Route(Target(t, version), Ok(TileBody(t)));
    }

    void Queue(const std::vector<OfflineTile>& tiles) { ASSERT_TRUE(queue.Add(tiles)); }

    // Blocks until the run is over and returns its final state. A refused start is reported with
    // EXPECT, because ASSERT can't be used in a function that returns a value.
    AreaRunState RunToEnd(const std::string& version = "123") {
        EXPECT_TRUE(downloader->Start(service, version));
        downloader->Wait();
        return downloader->progress().state.load();
    }

    std::string Cached(const OfflineTile& t) {
        const std::vector<uint8_t> image = cache.ReadTile(t.layer, cache.FindTile(t.layer, t.tile));
        return std::string(image.begin(), image.end());
    }

    // Goes through the pointer on each call, so it stays right after a test has replaced the
    // downloader.
    const AreaProgress& progress() { return downloader->progress(); }

    test::TempFolder folder;
    test::HttpServer server;  // outlives the downloader: its stalled answers end last
    SettingsStore store{folder.File("tq_data")};
    TileCache cache{store};
    OfflineQueue queue{store};
    MapService service;
    AreaDownloadOptions options;
    std::unique_ptr<AreaDownloader> downloader;
};

TEST_F(AreaDownloaderTest, ASmallAreaIsStoredWithOneRequestPerTile) {
    const std::vector<OfflineTile> tiles = Area(5);
    Serve(tiles);
    Queue(tiles);
    EXPECT_EQ(RunToEnd(), AreaRunState::kFinished);
    EXPECT_EQ(progress().total, 10);
    EXPECT_EQ(progress().done, 10);
    EXPECT_EQ(progress().failed, 0);
    int64_t bytes = 0;
    for (const OfflineTile& t : tiles) {
        EXPECT_EQ(Cached(t), TileBody(t));
        EXPECT_EQ(server.Requests(Target(t)), 1);
        bytes += static_cast<int64_t>(TileBody(t).size());
    }
    // Both layers of a place have equal lengths: 184 + 185 + 186 + 180 + 181 = 916 bytes per
    // layer, 1832 in total.
    EXPECT_EQ(progress().bytes, bytes);
    EXPECT_EQ(server.TotalRequests(), 10);
    EXPECT_EQ(queue.Count(), 0);
    // The tile downloader's user agent and referer.
    for (const test::HttpRequest& r : server.RequestLog()) {
        EXPECT_EQ(r.headers.at("user-agent"), "Mozilla/12.0");
        EXPECT_EQ(r.headers.at("referer"), "https://maps.test/");
    }
    // Nothing queued: a run that ends at once.
    EXPECT_EQ(RunToEnd(), AreaRunState::kFinished);
    // The counters belong to a single run, so the earlier 10 are gone, and the unchanged request
    // total shows that nothing was fetched again.
    EXPECT_EQ(progress().total, 0);
    EXPECT_EQ(server.TotalRequests(), 10);
}

TEST_F(AreaDownloaderTest, AnUnknownVersionIsReadFromTheServicePageFirst) {
    const std::vector<OfflineTile> tiles = Area(2);
    // The tiles are routed under 977 alone, so they can arrive only if that number was really
    // taken from the page.
    Serve(tiles, "977");
    Queue(tiles);
    server.Route("/maps", Ok("<script>var u='//khms0.test/kh?v=977&hl=en';</script>"));
    EXPECT_EQ(RunToEnd(""), AreaRunState::kFinished);
    EXPECT_EQ(server.Requests("/maps"), 1);
    for (const OfflineTile& t : tiles) EXPECT_EQ(Cached(t), TileBody(t));
}

TEST_F(AreaDownloaderTest, WithoutAVersionNothingIsFetched) {
    Queue(Area(2));
    // The second page carries the marker but has status 404, so the status has to be checked
    // before the text is searched.
    const HttpAnswer pages[] = {
        Ok("<html>a page without the marker</html>"),
        Answer(404, "khms0.test/kh?v=977 but not found"),
        Dropped(),
    };
    for (const HttpAnswer& page : pages) {
        server.Route("/maps", page);
        EXPECT_EQ(RunToEnd(""), AreaRunState::kNoVersion);
    }
    // One page request per run and no tile request: a missing version ends the run before the
    // queue is touched, and the four tiles stay for later.
    EXPECT_EQ(server.TotalRequests(), 3);  // the pages only
    EXPECT_EQ(queue.Count(), 4);
}

TEST_F(AreaDownloaderTest, ARunCutShortResumesWithoutFetchingAnyTileTwice) {
    const std::vector<OfflineTile> tiles = Area(4);
    const std::vector<OfflineTile> first(tiles.begin(), tiles.begin() + 4);
    const std::vector<OfflineTile> rest(tiles.begin() + 4, tiles.end());
    Serve(first);
    for (const OfflineTile& t : rest) server.Route(Target(t), Stalled());
    Queue(tiles);
    ASSERT_TRUE(downloader->Start(service, "123"));
    // Waits for both conditions: the first four tiles are finished, and the other four have
    // reached the server and hang there. Cancelling earlier would make the request counts below
    // depend on timing.
    ASSERT_TRUE(WaitUntil([&] { return progress().done == 4 && server.TotalRequests() == 8; }));
    downloader->Cancel();
    downloader->Wait();
    EXPECT_EQ(progress().state, AreaRunState::kCancelled);
    EXPECT_EQ(queue.Count(), 4);
    for (const QueuedTile& q : queue.Load()) EXPECT_EQ(q.tries, 0);  // a cancel is no failed try

    // One of the rest arrived just before the power went: stored, still queued.
    ASSERT_TRUE(cache.StoreTile(rest[1].layer, rest[1].tile, std::vector<uint8_t>(150, 7)));
    // A restart: a new downloader on the store opened again, the server answering.
    downloader.reset();
    store.CloseStore();
    ASSERT_TRUE(store.OpenStore());
    downloader = std::make_unique<AreaDownloader>(store, options);
    // Replaces the stalled answers with good ones for the second run.
    Serve(rest);
    EXPECT_EQ(RunToEnd(), AreaRunState::kFinished);
    EXPECT_EQ(progress().total, 4);
    // Four tiles were left in the queue, and the one already in the cache counts as done without
    // being requested.
    EXPECT_EQ(progress().done, 4);
    for (const OfflineTile& t : first) EXPECT_EQ(server.Requests(Target(t)), 1);
    EXPECT_EQ(server.Requests(Target(rest[1])), 1);  // the cut one only
    // One request stalled in the first run and one was answered in the second.
    for (size_t i : {0, 2, 3}) EXPECT_EQ(server.Requests(Target(rest[i])), 2);
    EXPECT_EQ(queue.Count(), 0);
}

TEST_F(AreaDownloaderTest, TooManyRequestsAndUnavailableAreWaitedOut) {
    struct Case {
        const char* what;
        std::vector<HttpAnswer> answers;  // the last one is 200
        std::vector<std::chrono::milliseconds> least_pauses;
    };
    // The pauses are lower bounds. A number of seconds from the server is obeyed; otherwise the
    // wait starts at first_pause (200 ms) and doubles to 400 ms. A date is not understood and is
    // treated like a missing header.
    const Case cases[] = {
        {"503 with Retry-After", {Refusal(503, "1"), Ok("")}, {1000ms}},
        {"429 without Retry-After, twice: a growing pause",
         {Refusal(429), Refusal(429), Ok("")},
         {200ms, 400ms}},
        {"503 with a date instead of seconds",
         {Refusal(503, "Wed, 21 Oct 2015 07:28:00 GMT"), Ok("")},
         {200ms}},
    };
    int x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new x for each case gives a tile that isn't cached yet and a route of its own.
        const OfflineTile tile{TileLayer::kSatellite, {++x, 5, 12}};
        std::mutex mutex;
        std::vector<Clock::time_point> arrivals;
        std::vector<HttpAnswer> answers = c.answers;
        answers.back().body = TileBody(tile);
        const std::string target = Target(tile);
        // `target` is copied while the rest is captured by reference. Should this route still be
        // consulted in a later round, requests for other tiles return before the locals of a
        // finished round are touched.
        server.RouteMatching([&, target](const test::HttpRequest& r) -> std::optional<HttpAnswer> {
            if (r.target != target) return std::nullopt;
            std::lock_guard lock(mutex);
            arrivals.push_back(Clock::now());
            // The nth request gets the nth answer, and further ones repeat the last: with three
            // answers a fourth request would take index min(4, 3) - 1 = 2. The size check below
            // would then reveal the extra request.
            return answers[std::min(arrivals.size(), answers.size()) - 1];
        });
        Queue({tile});
        EXPECT_EQ(RunToEnd(), AreaRunState::kFinished);
        EXPECT_EQ(Cached(tile), TileBody(tile));
        EXPECT_EQ(progress().failed, 0);
        std::lock_guard lock(mutex);
        ASSERT_EQ(arrivals.size(), answers.size());
        for (size_t i = 0; i < c.least_pauses.size(); ++i) {
            EXPECT_GE(arrivals[i + 1] - arrivals[i], c.least_pauses[i]) << "pause " << i;
        }
    }
}

TEST_F(AreaDownloaderTest, ATileThatKeepsFailingIsGivenUpAfterThreeTries) {
    const std::vector<OfflineTile> good = Area(1);
    Serve(good);
    // Supplies a PNG body for one of the cases and is not queued itself.
    const OfflineTile png_tile{TileLayer::kOverlay, {7, 7, 12}};
    struct Case {
        const char* what;
        OfflineTile tile;
        HttpAnswer answer;
    };
    const Case cases[] = {
        {"server error", {TileLayer::kSatellite, {1, 1, 12}}, Answer(500)},
        {"300-byte 404 page",
         {TileLayer::kSatellite, {2, 1, 12}},
         Answer(404, std::string(300, 'n'))},
        {"HTML instead of JPEG",
         {TileLayer::kSatellite, {3, 1, 12}},
         Ok("<html><body>" + std::string(200, 'h') + "</body></html>")},
        {"a PNG for a satellite tile", {TileLayer::kSatellite, {4, 1, 12}}, Ok(TileBody(png_tile))},
        {"a good body with an error status",
         {TileLayer::kSatellite, {5, 1, 12}},
         Answer(404, TileBody({TileLayer::kSatellite, {5, 1, 12}}))},
        {"cut short",
         {TileLayer::kOverlay, {6, 1, 12}},
         CutShort(TileBody({TileLayer::kOverlay, {6, 1, 12}}))},
        {"connection dropped", {TileLayer::kOverlay, {7, 1, 12}}, Dropped()},
        // Small files that claim pictures of 100 MB once decoded.
        {"5000 x 5000 PNG", {TileLayer::kOverlay, {8, 1, 12}}, Ok(Text(test::PngHead(5000, 5000)))},
        {"512 x 512 JPEG", {TileLayer::kSatellite, {9, 1, 12}}, Ok(Text(test::JpegHead(512, 512)))},
    };
    // Nine tiles go through retries twice in this test, so the pause is shortened and the
    // downloader rebuilt with it.
    options.first_pause = 20ms;
    downloader = std::make_unique<AreaDownloader>(store, options);
    std::vector<OfflineTile> queued = good;
    for (const Case& c : cases) {
        server.Route(Target(c.tile), c.answer);
        queued.push_back(c.tile);
    }
    Queue(queued);
    const int64_t bad = std::size(cases);
    EXPECT_EQ(RunToEnd(), AreaRunState::kFinished);
    EXPECT_EQ(progress().done, 2);
    EXPECT_EQ(progress().failed, bad);
    for (const Case& c : cases) {
        // Three tries mean three requests, the first included, and nothing of a refused body may
        // reach the cache.
        EXPECT_EQ(server.Requests(Target(c.tile)), 3) << c.what;
        EXPECT_FALSE(cache.HasTile(c.tile.layer, c.tile.tile)) << c.what;
    }
    // Given up for that run, kept with its tries for a later one.
    const std::vector<QueuedTile> left = queue.Load();
    ASSERT_EQ(static_cast<int64_t>(left.size()), bad);
    for (const QueuedTile& q : left) EXPECT_EQ(q.tries, 3);
    // The next run gives them three more tries.
    EXPECT_EQ(RunToEnd(), AreaRunState::kFinished);
    // The two good tiles have left the queue, so the second run counts just the nine bad ones.
    EXPECT_EQ(progress().total, bad);
    EXPECT_EQ(progress().failed, bad);
    for (const Case& c : cases) EXPECT_EQ(server.Requests(Target(c.tile)), 6) << c.what;
}

TEST_F(AreaDownloaderTest, CancelStopsTransfersThatNeverEnd) {
    // Time limits far beyond the test, so only the cancel can end it.
    options.limits = {.connect = 10min, .total = 10min};
    downloader = std::make_unique<AreaDownloader>(store, options);
    server.StallAll(true);
    Queue(Area(5));
    ASSERT_TRUE(downloader->Start(service, "123"));
    ASSERT_TRUE(server.WaitForRequests(4, 30s));
    EXPECT_FALSE(downloader->Start(service, "123"));  // one run at a time
    // At most four at once: the others wait for a free transfer.
    EXPECT_FALSE(server.WaitForRequests(5, 300ms));
    EXPECT_TRUE(downloader->Running());
    downloader->Cancel();
    downloader->Wait();
    EXPECT_EQ(progress().state, AreaRunState::kCancelled);
    EXPECT_EQ(progress().done, 0);
    // Tiles in transfer and tiles still waiting are both kept, and with no tries counted a later
    // run starts afresh.
    EXPECT_EQ(queue.Count(), 10);
    for (const QueuedTile& q : queue.Load()) EXPECT_EQ(q.tries, 0);
}

TEST_F(AreaDownloaderTest, ClosingTheStoreStopsTheRunFirst) {
    options.limits = {.connect = 10min, .total = 10min};
    downloader = std::make_unique<AreaDownloader>(store, options);
    server.StallAll(true);
    Queue(Area(3));
    ASSERT_TRUE(downloader->Start(service, "123"));
    ASSERT_TRUE(server.WaitForRequests(4, 30s));
    // No Cancel is called here. Closing the store has to end the run by itself and wait for it, so
    // that no transfer writes to a closed database.
    store.CloseStore();
    EXPECT_FALSE(downloader->Running());
    EXPECT_EQ(progress().state, AreaRunState::kCancelled);
    ASSERT_TRUE(store.OpenStore());
    EXPECT_EQ(queue.Count(), 6);
}

TEST(ParseRetryAfter, SecondsOnly) {
    // Blanks around the number are ignored and leading zeros don't make it octal. Signs,
    // fractions, units and dates give no value, which leaves the downloader to its own pause. A
    // number too large is capped instead of overflowing.
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"120", 120},
        {" 7 ", 7},
        {"\t0", 0},
        {"0042", 42},
        {"12345678901234", 999999999},  // a very long wait, cut by the downloader
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"5s", std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        const auto parsed = ParseRetryAfter(text);
        // Presence is compared first, so neither optional is read while empty.
        ASSERT_EQ(parsed.has_value(), seconds.has_value()) << '"' << text << '"';
        if (parsed) {
            EXPECT_EQ(parsed->count(), *seconds) << '"' << text << '"';
        }
    }
}

TEST_F(AreaDownloaderTest, AnAddedSourceComesFromItsOwnServerIntoItsOwnQueueAndTiles) {
    MapSources sources(store);
    TileSource field;
    field.name = "Field";
    field.url_template = server.Url("/xyz/{z}/{x}/{y}.png");
    field.id = std::get<int64_t>(sources.Add(field));
    server.RouteMatching([](const test::HttpRequest& r) -> std::optional<HttpAnswer> {
        int z = 0, x = 0, y = 0;
        // The address has z first, while a tile's place is written x, y, z. A request that doesn't
        // give three numbers, such as one for "/maps", is left unanswered here.
        if (std::sscanf(r.target.c_str(), "/xyz/%d/%d/%d.png", &z, &x, &y) != 3)
            return std::nullopt;
        // The tiles are queued as kSatellite, yet the answer is a PNG. For an added source that is
        // accepted, unlike in the built-in satellite layer.
        return Ok(TileBody({TileLayer::kOverlay, {x, y, z}}));
    });
    std::vector<OfflineTile> area;
    for (int i = 0; i < 24; ++i) area.push_back({TileLayer::kSatellite, {150000 + i, 80000, 18}});
    // Hides the fixture's queue of the same name; this one is tied to the added source by its id.
    OfflineQueue queue(store, field.id);
    ASSERT_TRUE(queue.Add(area));
    ASSERT_TRUE(OfflineQueue(store).Add(Area(2)));  // the built-in queue waits its turn

    // No imagery version is needed, so none is read.
    ASSERT_TRUE(downloader->Start(service, "", field));
    ASSERT_TRUE(WaitUntil([&] { return !downloader->Running(); }));
    EXPECT_EQ(downloader->progress().state.load(), AreaRunState::kFinished);
    EXPECT_EQ(downloader->progress().done.load(), 24);
    EXPECT_EQ(server.Requests("/maps"), 0);
    EXPECT_EQ(server.TotalRequests(), 24);
    EXPECT_EQ(queue.Count(), 0);
    // Both layers of two places, untouched by a run for another source.
    EXPECT_EQ(OfflineQueue(store).Count(), 4);
    for (const OfflineTile& t : area) EXPECT_GE(sources.FindTile(field.id, t.tile), 0);
    TileCache cache(store);
    // The same place and layer must stay absent from the built-in tiles, or the two sources'
    // pictures would mix on the map.
    EXPECT_FALSE(cache.HasTile(TileLayer::kSatellite, area[0].tile));
}

}  // namespace
}  // namespace sky
