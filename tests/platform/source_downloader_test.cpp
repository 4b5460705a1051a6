// An added map source against a stand-in XYZ tile server on 127.0.0.1, and the
// cache limit on its own thread, on real database files.
#include "platform/source_downloader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/cache_trimmer.h"
#include "tests/support/http_server.h"
#include "tests/support/mbtiles_file.h"
#include "tests/support/temp_folder.h"

namespace sky {
namespace {

using namespace std::chrono_literals;
using test::HttpAnswer;
using test::HttpRequest;

// Connecting gets 1 s and the whole transfer 1.5 s, well inside the 30 s guard in Fetch.
constexpr TransferLimits kTestLimits{1000ms, 1500ms};

// "/{z}/{x}/{y}.png" answered with a tile that names its place.
std::optional<HttpAnswer> ServeXyz(const HttpRequest& r) {
    int z = 0, x = 0, y = 0;
    char tail[8] = {};
    // All four fields must parse: /osm/3/5/2.png gives z 3, x 5, y 2 and tail png. %3s stores at
    // most three characters and a terminator, which fits tail.
    if (std::sscanf(r.target.c_str(), "/osm/%d/%d/%d.%3s", &z, &x, &y, tail) != 4) {
        return std::nullopt;
    }
    // TileAddress is ordered x, y, z, while the URL runs z, x, y.
    return HttpAnswer::Ok(test::NamedTile({x, y, z}));
}

// Runs a real store, source list and HTTP server around one downloader. The downloader is declared
// last, so it is destroyed first, while the source list it was built from and the server still
// exist.
class SourceDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store.OpenStore()) << store.OpenError();
        server.RouteMatching(ServeXyz);
    }

    // Adds a source to the store and returns it with the id it was given, which the tile lookups
    // need. std::get throws if Add returned anything but an id, so a refused source ends the test.
    TileSource Source(const std::string& name, const std::string& path, std::string servers = "") {
        TileSource s;
        s.name = name;
        s.url_template = "http://" + server.host() + path;
        s.servers = std::move(servers);
        s.max_zoom = 18;
        auto added = sources.Add(s);
        EXPECT_TRUE(std::holds_alternative<int64_t>(added));
        s.id = std::get<int64_t>(added);
        return s;
    }

    // Starts the tile as the map would (ticks passed, Load map ticked) and
    // waits for the transfer to end.
    bool Fetch(TileAddress t) {
        // Two ticks are refused and three accepted, as StartsOnlyWhenTheMapAllows checks.
        downloader.download_ticks = 3;
        if (!downloader.RequestTile(t, true)) return false;
        const auto guard = std::chrono::steady_clock::now() + 30s;
        while (!downloader.Idle() && std::chrono::steady_clock::now() < guard) {
            std::this_thread::sleep_for(5ms);
        }
        // True means the transfer ended in time, not that a tile was stored: a 404 ends this way
        // too.
        return downloader.Idle();
    }

    test::TempFolder folder;
    SettingsStore store{folder.File("tq_data")};
    MapSources sources{store};
    test::HttpServer server;
    SourceTileDownloader downloader{sources, kTestLimits};
};

TEST_F(SourceDownloaderTest, StoresTheTilesOfAnXyzServerUnderTheSourceId) {
    const TileSource field = Source("Field", "/osm/{z}/{x}/{y}.png");
    std::atomic<int> arrived{0};
    downloader.SetTileArrived([&](int64_t source, TileAddress t) {
        // Counts only this tile under this source, so a wrong id or swapped x and y leaves the
        // count at 0.
        if (source == field.id && t == TileAddress{5, 2, 3}) ++arrived;
    });
    ASSERT_TRUE(downloader.SetSource(field));
    ASSERT_TRUE(Fetch({5, 2, 3}));
    EXPECT_EQ(server.Requests("/osm/3/5/2.png"), 1);
    EXPECT_EQ(arrived.load(), 1);
    EXPECT_EQ(test::NameIn(sources.ReadTile(sources.FindTile(field.id, {5, 2, 3}))), "3/5/2");
    EXPECT_EQ(downloader.TakeReport(), std::nullopt);
    // The request said who asks.
    const std::vector<HttpRequest> log = server.RequestLog();
    ASSERT_FALSE(log.empty());
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(log.back().headers.at("user-agent").rfind("skyconsole/", 0), 0u);
}

TEST_F(SourceDownloaderTest, ServerLettersAndQuadkeys) {
    server.RouteMatching([](const HttpRequest& r) -> std::optional<HttpAnswer> {
        // Each quadkey digit is the x bit plus twice the y bit, highest bit first: x 3 is 011 and
        // y 5 is 101, giving 2, 1, 3.
        if (r.target == "/a/q/213") return HttpAnswer::Ok(test::NamedTile({3, 5, 3}));
        return std::nullopt;
    });
    const TileSource q = Source("Quadkeys", "/{s}/q/{q}", "ab");
    ASSERT_TRUE(downloader.SetSource(q));
    ASSERT_TRUE(Fetch({3, 5, 3}));  // server (3 + 5) mod 2 = 0: "a"
    EXPECT_EQ(server.Requests("/a/q/213"), 1);
    EXPECT_EQ(test::NameIn(sources.ReadTile(sources.FindTile(q.id, {3, 5, 3}))), "3/3/5");
}

TEST_F(SourceDownloaderTest, AnAnswerThatIsNoTileIsReportedOnceAndNotStored) {
    server.RouteMatching([](const HttpRequest& r) -> std::optional<HttpAnswer> {
        if (r.target.rfind("/login/", 0) == 0) {
            return HttpAnswer::Ok(std::string("<html><body>Please log in</body></html>"));
        }
        if (r.target.rfind("/gone/", 0) == 0) return HttpAnswer::Status(404, "Not found");
        return std::nullopt;
    });
    const TileSource login = Source("Club server", "/login/{z}/{x}/{y}.png");
    ASSERT_TRUE(downloader.SetSource(login));
    ASSERT_TRUE(Fetch({1, 1, 4}));
    EXPECT_EQ(downloader.TakeReport(),
              "Source Club server returned something that is not a map tile");
    // Taking a report clears it.
    EXPECT_EQ(downloader.TakeReport(), std::nullopt);
    ASSERT_TRUE(Fetch({2, 1, 4}));
    EXPECT_EQ(downloader.TakeReport(), std::nullopt);  // once per source
    EXPECT_EQ(sources.FindTile(login.id, {1, 1, 4}), -1);
    EXPECT_EQ(sources.FindTile(login.id, {2, 1, 4}), -1);
    // A missing tile is no wrong answer.
    const TileSource gone = Source("Gone", "/gone/{z}/{x}/{y}.png");
    ASSERT_TRUE(downloader.SetSource(gone));
    ASSERT_TRUE(Fetch({1, 1, 4}));
    EXPECT_EQ(downloader.TakeReport(), std::nullopt);
    EXPECT_EQ(sources.FindTile(gone.id, {1, 1, 4}), -1);
}

TEST_F(SourceDownloaderTest, StartsOnlyWhenTheMapAllows) {
    TileSource field = Source("Field", "/osm/{z}/{x}/{y}.png");
    EXPECT_FALSE(downloader.RequestTile({1, 1, 4}, true));  // no source yet
    ASSERT_TRUE(downloader.SetSource(field));
    downloader.download_ticks = 2;
    EXPECT_FALSE(downloader.RequestTile({1, 1, 4}, true));
    downloader.download_ticks = 3;
    EXPECT_FALSE(downloader.RequestTile({1, 1, 4}, false));  // Load map unticked
    EXPECT_FALSE(downloader.RequestTile({1, 1, 19}, true));  // beyond the source's zooms
    TileSource imported;
    imported.name = "Imported";
    // It has no URL template, so there is nothing to download from. The refusal also drops the
    // earlier source: ticks and Load map would allow the next request.
    EXPECT_FALSE(downloader.SetSource(imported));
    EXPECT_FALSE(downloader.RequestTile({1, 1, 4}, true));
    // The refusals above all came before any request reached the server.
    EXPECT_EQ(server.TotalRequests(), 0);
}

TEST(CacheTrimmer, TrimsOnItsOwnThreadAndStopsForTheStoreClosing) {
    test::TempFolder folder;
    SettingsStore store(folder.File("tq_data"));
    ASSERT_TRUE(store.OpenStore());
    MapSources sources(store);
    TileSource s;
    s.name = "Field";
    s.url_template = "http://127.0.0.1/{z}/{x}/{y}.png";
    const int64_t id = std::get<int64_t>(sources.Add(s));
    // 200 tiles of 1000 bytes each make 200,000 bytes under one source.
    for (int x = 0; x < 200; ++x) sources.StoreTile(id, {x, 0, 10}, std::vector<uint8_t>(1000, 1));
    // Eight places a transaction splits the run: removing 150 takes at least 19 transactions.
    CacheTrimmer trimmer(store, {.places_per_transaction = 8});
    trimmer.Trim(50 * 1000);
    trimmer.WaitIdle();
    EXPECT_TRUE(trimmer.last().under_limit);
    // Going from 200,000 bytes down to 50,000 means 150 tiles of 1000 bytes go.
    EXPECT_EQ(trimmer.last().removed_places, 150);
    EXPECT_EQ(sources.TotalBytes(), 50 * 1000);
    trimmer.Trim(0);
    store.CloseStore();  // waits for the run, whatever it had done
    EXPECT_FALSE(store.IsOpen());
    ASSERT_TRUE(store.OpenStore());
    // The run cut off by closing may have left any number of tiles, so a fresh one after reopening
    // brings the total to a known 0.
    trimmer.Trim(0);
    trimmer.WaitIdle();
    EXPECT_EQ(sources.TotalBytes(), 0);
}

}  // namespace
}  // namespace sky
