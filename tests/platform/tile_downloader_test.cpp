// The downloader against our own HTTP server on 127.0.0.1, storing into a
// real database file. Waits poll the downloader's flags with a generous
// deadline that only guards against a hang.
#include "platform/tile_downloader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/support/http_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tile_heads.h"

namespace sky {
namespace {

using namespace std::chrono_literals;
using test::HttpAnswer;

constexpr auto kHangGuard = 30s;
// Small limits so a stalled server is abandoned quickly.
constexpr TransferLimits kTestLimits{1000ms, 1500ms};
// The firmware's limits made small the same way: no total, but a stall is
// fewer than 1024 bytes in a second.
constexpr TransferLimits kTestFirmwareLimits{
    .connect = 1000ms, .total = 0ms, .stall_bytes = 1024, .stall_time = 1s};

// Bodies that pass the tile checks: a 256 x 256 JPEG and PNG head, padded.
std::vector<uint8_t> Jpeg(size_t size = 2000) { return test::JpegHead(256, 256, size); }

std::vector<uint8_t> Png(size_t size = 900) { return test::PngHead(256, 256, size); }

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class TileDownloaderTest : public ::testing::Test {
protected:
    static constexpr const char* kDomain = "khms0.test";

    void SetUp() override {
        ASSERT_TRUE(store.OpenStore()) << store.OpenError();
        MapService s;
        s.satellite_host = server.host();
        s.overlay_host = server.host();
        s.service_page = server.Url("/maps");
        s.version_domain = kDomain;
        s.referer = "http://referer.test/";
        downloader.SetService(s);
        downloader.SetTileArrived([this](TileLayer layer, TileAddress t) {
            arrivals.fetch_add(1);
            last_layer = static_cast<uint8_t>(layer);
            last_x = t.x;
        });
    }

    // Waits until the running transfers ended.
    void WaitIdle() {
        const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
        while (!downloader.Idle() || !downloader.TilesIdle()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the downloader hangs";
            std::this_thread::sleep_for(2ms);
        }
    }

    // The version page with the marker, fetched and parsed.
    void KnowVersion(const std::string& version = "123") {
        server.Route("/maps", HttpAnswer::Ok(std::string("<html>\"https://") + kDomain +
                                             "/kh?v=" + version + "&hl=en\"</html>"));
        downloader.FetchMapVersion();
        WaitIdle();
        ASSERT_TRUE(downloader.map_version_known());
    }

    // Asks for one tile as the map asks for its missing ones; true when queued.
    bool Request(TileLayer layer, TileAddress t, bool load_map) {
        const std::pair<TileLayer, TileAddress> one{layer, t};
        return downloader.RequestTiles({&one, 1}, load_map) == 1;
    }

    // The server's target for a tile URL.
    std::string Target(TileLayer layer, TileAddress t) {
        const std::string url = TileUrl(layer, t, downloader.map_version(), downloader.service());
        return url.substr(url.find('/', std::string("http://").size()));
    }

    test::HttpServer server;
    test::TempFolder folder;
    SettingsStore store{folder.File("tq_data")};
    TileCache cache{store};
    const std::string firmware = folder.File("6a2d7f48.bin");
    // The time the downloader's tile backoff sees, stepped by the tests.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + 1000h;
    TileDownloader downloader{cache, firmware, kTestLimits, kTestFirmwareLimits, [this] { return now; }};
    std::atomic<int> arrivals{0};
    std::atomic<uint8_t> last_layer{0};
    std::atomic<int32_t> last_x{-1};
};

TEST_F(TileDownloaderTest, VersionPageSetsTheMapVersion) {
    EXPECT_EQ(downloader.map_version(), "0");
    EXPECT_FALSE(downloader.map_version_known());
    KnowVersion("979");
    EXPECT_EQ(downloader.map_version(), "979");
    EXPECT_EQ(downloader.download_result.load(), kDownloadDone);
    const auto log = server.RequestLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target, "/maps");
    EXPECT_EQ(log[0].headers.at("user-agent"), "Mozilla/12.0");
    EXPECT_EQ(log[0].headers.at("referer"), "http://referer.test/");
}

TEST_F(TileDownloaderTest, VersionPageFollowsARedirect) {
    server.Route("/maps", HttpAnswer::Status(302).With("Location", "/maps/new"));
    server.Route("/maps/new", HttpAnswer::Ok(std::string(kDomain) + "/kh?v=55&"));
    downloader.FetchMapVersion();
    WaitIdle();
    EXPECT_EQ(downloader.map_version(), "55");
}

TEST_F(TileDownloaderTest, PagesWithoutAVersionLeaveTileDownloadsOff) {
    struct Case {
        HttpAnswer answer;
        uint8_t result;
    };
    const std::vector<Case> cases = {
        {HttpAnswer::Ok("<html>no marker here, khms1.test/kh?v=5&</html>"), kDownloadDone},
        {HttpAnswer::Status(404, std::string(300, 'x')), kDownloadFailed},
        {HttpAnswer::Drop(), kDownloadFailed},
    };
    for (const Case& c : cases) {
        server.Route("/maps", c.answer);
        downloader.FetchMapVersion();
        WaitIdle();
        EXPECT_EQ(downloader.download_result.load(), c.result);
        EXPECT_FALSE(downloader.map_version_known());
        EXPECT_EQ(downloader.map_version(), "0");
        EXPECT_FALSE(Request(TileLayer::kSatellite, {5, 3, 3}, true));
    }
}

TEST_F(TileDownloaderTest, JpegAndPngTilesArriveAndAreStoredOnce) {
    KnowVersion();
    const std::vector<uint8_t> jpeg = Jpeg();
    const std::vector<uint8_t> png = Png();
    const TileAddress tile{5, 3, 3};
    server.Route(Target(TileLayer::kSatellite, tile), HttpAnswer::Ok(jpeg));
    server.Route(Target(TileLayer::kOverlay, tile), HttpAnswer::Ok(png));

    ASSERT_TRUE(Request(TileLayer::kSatellite, tile, true));
    WaitIdle();
    EXPECT_EQ(arrivals.load(), 1);
    EXPECT_EQ(last_layer.load(), 1);
    EXPECT_EQ(last_x.load(), 5);

    ASSERT_TRUE(Request(TileLayer::kOverlay, tile, true));
    WaitIdle();
    EXPECT_EQ(arrivals.load(), 2);
    EXPECT_EQ(last_layer.load(), 2);

    EXPECT_EQ(cache.ReadTile(TileLayer::kSatellite, cache.FindTile(TileLayer::kSatellite, tile)),
              jpeg);
    EXPECT_EQ(cache.ReadTile(TileLayer::kOverlay, cache.FindTile(TileLayer::kOverlay, tile)), png);
    EXPECT_EQ(cache.CountUsage().tiles, 2);
    EXPECT_EQ(server.Requests(Target(TileLayer::kSatellite, tile)), 1);
    EXPECT_EQ(server.Requests(Target(TileLayer::kOverlay, tile)), 1);
    // Tiles leave the version page's result alone.
    EXPECT_EQ(downloader.download_result.load(), kDownloadDone);
}

TEST_F(TileDownloaderTest, BadTileAnswersStoreNothingAndLeaveTheDownloaderIdle) {
    KnowVersion();
    struct Case {
        const char* what;
        TileLayer layer;
        HttpAnswer answer;
    };
    std::string page_404 = "<html><head><title>404 Not Found</title></head><body>";
    page_404 += std::string(300 - page_404.size() - 14, '.') + "</body></html>";
    ASSERT_EQ(page_404.size(), 300u);
    HttpAnswer truncated = HttpAnswer::Ok(Jpeg(500));
    truncated.content_length = 5000;
    const std::vector<Case> cases = {
        {"404 page", TileLayer::kSatellite, HttpAnswer::Status(404, page_404)},
        {"HTML page", TileLayer::kSatellite, HttpAnswer::Ok(page_404)},
        {"PNG for the satellite", TileLayer::kSatellite, HttpAnswer::Ok(Png())},
        {"JPEG for the overlay", TileLayer::kOverlay, HttpAnswer::Ok(Jpeg())},
        {"100-byte JPEG", TileLayer::kSatellite, HttpAnswer::Ok(Jpeg(100))},
        // 97 KB that would take 100 MB once decoded.
        {"5000 x 5000 PNG", TileLayer::kOverlay,
         HttpAnswer::Ok(test::PngHead(5000, 5000, 97 * 1024))},
        {"512 x 512 JPEG", TileLayer::kSatellite, HttpAnswer::Ok(test::JpegHead(512, 512))},
        {"256 x 255 PNG", TileLayer::kOverlay, HttpAnswer::Ok(test::PngHead(256, 255))},
        {"cut short", TileLayer::kSatellite, truncated},
        {"connection dropped", TileLayer::kOverlay, HttpAnswer::Drop()},
    };
    int x = 0;
    for (const Case& c : cases) {
        const TileAddress tile{x++, 7, 4};
        server.Route(Target(c.layer, tile), c.answer);
        ASSERT_TRUE(Request(c.layer, tile, true)) << c.what;
        WaitIdle();
        EXPECT_EQ(server.Requests(Target(c.layer, tile)), 1) << c.what;
        // Nobody reads a tile's outcome there: the page's result stands.
        EXPECT_EQ(downloader.download_result.load(), kDownloadDone) << c.what;
        EXPECT_FALSE(cache.HasTile(c.layer, tile)) << c.what;
    }
    EXPECT_EQ(arrivals.load(), 0);
    EXPECT_EQ(cache.CountUsage().tiles, 0);

    // The tile is simply requested again later, and then arrives.
    const TileAddress first{0, 7, 4};
    server.Route(Target(TileLayer::kSatellite, first), HttpAnswer::Ok(Jpeg()));
    now += 2s;
    ASSERT_TRUE(Request(TileLayer::kSatellite, first, true));
    WaitIdle();
    EXPECT_TRUE(cache.HasTile(TileLayer::kSatellite, first));
    EXPECT_EQ(arrivals.load(), 1);
}

// A tile that fails is not asked for again before its wait is over, while
// the other tiles are; a refusal holds every tile for its Retry-After (cut
// to five minutes).
TEST_F(TileDownloaderTest, FailedTilesWaitWhileOthersAreAskedFor) {
    KnowVersion();
    struct Case {
        const char* what;
        HttpAnswer answer;
        std::chrono::milliseconds wait;  // before the tile is asked again
        bool others_wait;
    };
    const std::vector<Case> cases = {
        {"404", HttpAnswer::Status(404, std::string(300, 'x')), 2s, false},
        {"429, Retry-After 999999999", HttpAnswer::Status(429).With("Retry-After", "999999999"),
         300s, true},
        {"endless body", HttpAnswer::Endless(), 2s, false},
        {"redirect to a file", HttpAnswer::Status(302).With("Location", "file:///etc/passwd"), 2s,
         false},
        {"connection dropped", HttpAnswer::Drop(), 2s, false},
        {"5000 x 5000 PNG", HttpAnswer::Ok(test::PngHead(5000, 5000)), 2s, false},
    };
    int32_t x = 0;
    const auto request = [this](TileAddress t) {
        const bool started = Request(TileLayer::kOverlay, t, true);
        WaitIdle();
        return started;
    };
    for (const Case& c : cases) {
        const TileAddress failing{x++, 9, 5};
        const TileAddress other{x++, 9, 5};
        server.Route(Target(TileLayer::kOverlay, failing), c.answer);
        server.Route(Target(TileLayer::kOverlay, other), HttpAnswer::Ok(Png()));
        ASSERT_TRUE(request(failing)) << c.what;
        EXPECT_FALSE(request(failing)) << c.what;
        EXPECT_EQ(request(other), !c.others_wait) << c.what;
        now += c.wait - 1ms;
        EXPECT_FALSE(request(failing)) << c.what;
        now += 1ms;
        EXPECT_TRUE(request(failing)) << c.what;
        EXPECT_EQ(server.Requests(Target(TileLayer::kOverlay, failing)), 2) << c.what;
        EXPECT_TRUE(c.others_wait || cache.HasTile(TileLayer::kOverlay, other)) << c.what;
        now += 10min;  // past every wait of this case
    }
}

TEST_F(TileDownloaderTest, StalledServerIsAbandonedWithinTheLimit) {
    KnowVersion();
    server.StallAll(true);
    ASSERT_TRUE(Request(TileLayer::kSatellite, {5, 3, 3}, true));
    ASSERT_TRUE(server.WaitForRequests(2, kHangGuard));
    WaitIdle();
    EXPECT_FALSE(cache.HasTile(TileLayer::kSatellite, {5, 3, 3}));
    EXPECT_EQ(arrivals.load(), 0);
}

TEST_F(TileDownloaderTest, TilesAreQueuedWhenAllowedAndOnlyOnce) {
    const TileAddress tile{5, 3, 3};
    EXPECT_FALSE(Request(TileLayer::kSatellite, tile, true));  // version unknown
    KnowVersion();
    EXPECT_FALSE(Request(TileLayer::kSatellite, tile, false));  // Load map unticked
    EXPECT_TRUE(downloader.TilesIdle());
    // No pacing between tiles: the other layer goes out beside the first.
    server.StallAll(true);
    ASSERT_TRUE(Request(TileLayer::kOverlay, tile, true));
    EXPECT_FALSE(Request(TileLayer::kOverlay, tile, true));  // in flight already
    ASSERT_TRUE(Request(TileLayer::kSatellite, tile, true));
    ASSERT_TRUE(server.WaitForRequests(3, kHangGuard));
    EXPECT_FALSE(downloader.TilesIdle());
    // The page and firmware worker is free meanwhile.
    EXPECT_TRUE(downloader.Idle());
    WaitIdle();
    // Only the version page and the two tiles reached the server.
    EXPECT_EQ(server.TotalRequests(), 3);
}

TEST_F(TileDownloaderTest, FirmwareReplacesTheLocalFileOnlyWhenComplete) {
    struct Case {
        const char* what;
        HttpAnswer answer;
        uint8_t result;
        std::string file;
    };
    HttpAnswer truncated = HttpAnswer::Ok("new image");
    truncated.content_length = 100;
    const std::vector<Case> cases = {
        {"complete", HttpAnswer::Ok("new image"), kDownloadDone, "new image"},
        {"404 page", HttpAnswer::Status(404, std::string(300, 'x')), kDownloadFailed, "old"},
        {"cut short", truncated, kDownloadFailed, "old"},
        {"dropped", HttpAnswer::Drop(), kDownloadFailed, "old"},
        {"stalled", HttpAnswer::Stall(), kDownloadFailed, "old"},
    };
    for (const Case& c : cases) {
        WriteText(firmware, "old");
        server.Route("/6a2d7f48.bin", c.answer);
        downloader.StartDownload(kDownloadFirmware, server.Url("/6a2d7f48.bin"));
        WaitIdle();
        EXPECT_EQ(downloader.download_result.load(), c.result) << c.what;
        EXPECT_EQ(ReadText(firmware), c.file) << c.what;
        // Nothing staged is left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                                std::filesystem::directory_iterator()),
                  2)
            << c.what;  // tq_data and the firmware
    }
}

// A firmware image may come slowly over a poor link: only a stall ends its
// transfer, while tiles and the version page keep their total limit.
TEST_F(TileDownloaderTest, SlowButSteadyFirmwareArrivesAndAStalledOneFails) {
    KnowVersion();
    const TileAddress tile{5, 3, 3};
    std::string image(40 * 2048, 'i');
    // 40 pieces, one per 50 ms: 2 s, beyond the total limit of the tiles.
    const auto steady = [](std::string body) { return HttpAnswer::Ok(body).Trickle(2048, 50ms); };
    const std::vector<uint8_t> jpeg = Jpeg(image.size());
    server.Route("/6a2d7f48.bin", steady(image));
    server.Route("/slow.bin", HttpAnswer::Ok(image).Trickle(16, 250ms));
    server.Route("/maps", steady("<html>" + std::string(kDomain) + "/kh?v=77&" + image));
    server.Route(Target(TileLayer::kSatellite, tile),
                 steady(std::string(jpeg.begin(), jpeg.end())));

    struct Case {
        const char* what;
        std::function<void()> start;
        uint8_t result;
    };
    const Case cases[] = {
        {"steady firmware",
         [&] { downloader.StartDownload(kDownloadFirmware, server.Url("/6a2d7f48.bin")); },
         kDownloadDone},
        {"stalling firmware",
         [&] { downloader.StartDownload(kDownloadFirmware, server.Url("/slow.bin")); },
         kDownloadFailed},
        {"steady version page", [&] { downloader.FetchMapVersion(); }, kDownloadFailed},
    };
    for (const Case& c : cases) {
        WriteText(firmware, "old");
        c.start();
        WaitIdle();
        EXPECT_EQ(downloader.download_result.load(), c.result) << c.what;
        EXPECT_TRUE(ReadText(firmware) == (c.result == kDownloadDone ? image : "old")) << c.what;
    }
    EXPECT_EQ(downloader.map_version(), "123");
    // A steady tile is held to the tiles' limit as well.
    ASSERT_TRUE(Request(TileLayer::kSatellite, tile, true));
    WaitIdle();
    EXPECT_FALSE(cache.HasTile(TileLayer::kSatellite, tile));
    EXPECT_EQ(server.Requests(Target(TileLayer::kSatellite, tile)), 1);
}

TEST_F(TileDownloaderTest, FirmwareDownloadReportsItsProgress) {
    EXPECT_EQ(downloader.progress().received, 0);
    const std::string image(20000, 'p');
    server.Route("/6a2d7f48.bin", HttpAnswer::Ok(image));
    downloader.StartDownload(kDownloadFirmware, server.Url("/6a2d7f48.bin"));
    WaitIdle();
    ASSERT_EQ(downloader.download_result.load(), kDownloadDone);
    EXPECT_EQ(downloader.progress().received, 20000);
    EXPECT_EQ(downloader.progress().expected, 20000);  // the announced length
}

// Closing the station does not wait for a slow download to end.
TEST_F(TileDownloaderTest, CancelEndsARunningTransfer) {
    WriteText(firmware, "old");
    server.Route("/6a2d7f48.bin", HttpAnswer::Ok(std::string(40 * 2048, 'i')).Trickle(2048, 50ms));
    downloader.StartDownload(kDownloadFirmware, server.Url("/6a2d7f48.bin"));
    ASSERT_TRUE(server.WaitForRequests(1, kHangGuard));
    downloader.Cancel();
    WaitIdle();
    EXPECT_EQ(downloader.download_result.load(), kDownloadFailed);
    EXPECT_EQ(ReadText(firmware), "old");
    // The next transfer runs as usual.
    server.Route("/6a2d7f48.bin", HttpAnswer::Ok("new"));
    downloader.StartDownload(kDownloadFirmware, server.Url("/6a2d7f48.bin"));
    WaitIdle();
    EXPECT_EQ(ReadText(firmware), "new");
}

TEST_F(TileDownloaderTest, FirmwareThatCannotBeWrittenIsAFailure) {
    server.Route("/6a2d7f48.bin", HttpAnswer::Ok("new image"));
    TileDownloader elsewhere(cache, folder.File("missing/6a2d7f48.bin"), kTestLimits,
                             kTestFirmwareLimits);
    elsewhere.StartDownload(kDownloadFirmware, server.Url("/6a2d7f48.bin"));
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (!elsewhere.Idle() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(elsewhere.download_result.load(), kDownloadFailed);
    // Kinds other than the firmware and the version page cannot be started.
    elsewhere.StartDownload(kDownloadSatellite, server.Url("/x"));
    EXPECT_TRUE(elsewhere.Idle());
    EXPECT_EQ(elsewhere.download_result.load(), kDownloadFailed);
}

TEST_F(TileDownloaderTest, DestructionWaitsForARunningTransfer) {
    server.StallAll(true);
    {
        TileDownloader leaving(cache, folder.File("other.bin"), kTestLimits, kTestFirmwareLimits);
        leaving.StartDownload(kDownloadFirmware, server.Url("/6a2d7f48.bin"));
        ASSERT_TRUE(server.WaitForRequests(1, kHangGuard));
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("other.bin")));
}

}  // namespace
}  // namespace sky
