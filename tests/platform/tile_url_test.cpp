// The downloader's pure rules: tile URLs, body checks, the version page and
// the host settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tile_downloader.h"
#include "tests/support/memory_settings.h"

namespace sky {
namespace {

// Only the two host templates are filled in. TileUrl takes the version as an argument of its own,
// and the server number worked out from the tile takes the place of {n}.
MapService Hosts() {
    MapService s;
    s.satellite_host = "khm{n}.google.com";
    s.overlay_host = "mt{n}.google.com";
    return s;
}

// Each URL follows from the tile by two sums: the server is (x + 2y) mod 4, and the signature is
// the first (3x + y) mod 8 letters of "Galileo". Tile {2, 99999} gives 200000 mod 4 = 0 and 100005
// mod 8 = 5, hence khm0 and "Galil". The rows 9999 and 100000 sit just outside the range with the
// extra "&s=", so both of its ends are pinned.
TEST(TileUrl, FollowsTheTileServerRules) {
    struct Case {
        TileLayer layer;
        TileAddress t;
        const char* url;
    };
    const std::vector<Case> cases = {
        // Server (5 + 6) mod 4 = 3; signature (15 + 3) mod 8 = 2 letters.
        {TileLayer::kSatellite,
         {5, 3, 3},
         "http://khm3.google.com/kh/v=123&hl=ru&x=5&y=3&z=3&s=Ga"},
        {TileLayer::kOverlay,
         {5, 3, 3},
         "http://mt3.google.com/vt/lyrs=h@302000000&hl=ru&x=5&y=3&z=3&s=Ga"},
        // (3x + y) mod 8 = 0: no signature letters, the URL ends in "&s=".
        {TileLayer::kSatellite, {0, 0, 1}, "http://khm0.google.com/kh/v=123&hl=ru&x=0&y=0&z=1&s="},
        {TileLayer::kSatellite, {3, 7, 4}, "http://khm1.google.com/kh/v=123&hl=ru&x=3&y=7&z=4&s="},
        // (3 + 4) mod 8 = 7: the whole word.
        {TileLayer::kOverlay,
         {1, 4, 4},
         "http://mt1.google.com/vt/lyrs=h@302000000&hl=ru&x=1&y=4&z=4&s=Galileo"},
        // Rows 10000 .. 99999 carry an "&s=" right after the column.
        {TileLayer::kSatellite,
         {0, 10000, 15},
         "http://khm0.google.com/kh/v=123&hl=ru&x=0&s=&y=10000&z=15&s="},
        {TileLayer::kSatellite,
         {2, 99999, 17},
         "http://khm0.google.com/kh/v=123&hl=ru&x=2&s=&y=99999&z=17&s=Galil"},
        {TileLayer::kSatellite,
         {1, 9999, 15},
         "http://khm3.google.com/kh/v=123&hl=ru&x=1&y=9999&z=15&s=Ga"},
        {TileLayer::kSatellite,
         {0, 100000, 17},
         "http://khm0.google.com/kh/v=123&hl=ru&x=0&y=100000&z=17&s="},
        // The largest tile of zoom 20.
        {TileLayer::kOverlay,
         {1048575, 1048575, 20},
         "http://mt1.google.com/vt/lyrs=h@302000000&hl=ru&x=1048575&y=1048575&z=20&s=Gali"},
    };
    for (const Case& c : cases) {
        // The version "123" shows up only in the satellite URLs; the overlay ones carry a fixed
        // lyrs value whatever version is passed.
        EXPECT_EQ(TileUrl(c.layer, c.t, "123", Hosts()), c.url);
    }
}

// Tile {5, 3, 3} would pick server 3, but without {n} in the host there is nowhere to put it. The
// path and the signature come out as for any other host, which lets a local server with a port
// stand in for the tile servers.
TEST(TileUrl, HostWithoutServerNumberIsUsedAsIs) {
    MapService s;
    s.satellite_host = "127.0.0.1:8080";
    EXPECT_EQ(TileUrl(TileLayer::kSatellite, {5, 3, 3}, "7", s),
              "http://127.0.0.1:8080/kh/v=7&hl=ru&x=5&y=3&z=3&s=Ga");
}

// Builds a zero-filled body with `head` written from offset `at`. Characters that would fall past
// the end are cut, so a body shorter than its marker cannot be overrun.
std::vector<uint8_t> Body(size_t size, std::string_view head, size_t at) {
    std::vector<uint8_t> body(size, 0);
    for (size_t i = 0; i < head.size() && at + i < size; ++i) body[at + i] = head[i];
    return body;
}

// Two conditions must hold together: more than 100 bytes, and the marker at its fixed offset, 6
// for "JFI" and 1 for "PNG". The pairs of 100 and 101 bytes pin the limit, and "PNG" at offset 0
// shows that the marker is not searched for. In the nine-byte body "JFI" just fits, yet the size
// alone refuses it.
TEST(TileBody, JfifAndPngMarkersOnBodiesOverOneHundredBytes) {
    struct Case {
        std::vector<uint8_t> body;
        bool jfif, png;
    };
    const std::vector<Case> cases = {
        {Body(101, "JFI", 6), true, false},
        {Body(5000, "JFIF", 6), true, false},
        {Body(100, "JFI", 6), false, false},  // too short to be a tile
        {Body(101, "PNG", 1), false, true},
        {Body(100, "PNG", 1), false, false},
        {Body(101, "JFX", 6), false, false},
        {Body(101, "PNG", 0), false, false},
        {Body(300, "<html>404 Not Found", 0), false, false},
        {{}, false, false},
        {Body(9, "JFI", 6), false, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(LooksLikeJfif(cases[i].body), cases[i].jfif) << "case " << i;
        EXPECT_EQ(LooksLikePng(cases[i].body), cases[i].png) << "case " << i;
    }
}

// The result is the number in text form, without leading zeros: "0042" gives "42". A marker with
// no digit behind it gives "0", which differs from nullopt, the answer when the marker is not on
// the page. With eleven characters after the marker the last is ignored, so "00000000012" is read
// as 0000000001 and gives "1".
TEST(MapVersion, LeadingNumberOfTheTenCharactersAfterTheMarker) {
    const std::string marker = "khms0.google.com/kh?v=";
    struct Case {
        std::string page;
        std::optional<std::string> version;
    };
    const std::vector<Case> cases = {
        {"<script>x=\"https://khms0.google.com/kh?v=123&hl=en\"</script>", "123"},
        {"khms0.google.com/kh?v=979", "979"},
        {"khms0.google.com/kh?v=0042&", "42"},
        {"khms0.google.com/kh?v=&x", "0"},
        {"khms0.google.com/kh?v=", "0"},  // the page ends at the marker
        // Only the 10 characters after the marker count.
        {"khms0.google.com/kh?v=00000000012", "1"},
        {"khms0.google.com/kh?v=12345678901", "1234567890"},
        // The first marker counts.
        {"khms0.google.com/kh?v=5& khms0.google.com/kh?v=6&", "5"},
        {"khms1.google.com/kh?v=123&", std::nullopt},
        {"khms0.google.com/kh?w=123&", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseMapVersion(c.page, marker), c.version) << c.page;
    EXPECT_EQ(ParseMapVersion("anything", ""), std::nullopt);
    // The page may hold zero bytes; the search goes on past them.
    EXPECT_EQ(ParseMapVersion(std::string("a\0b khms0.google.com/kh?v=8&", 28), marker), "8");
}

TEST(MapServiceSettings, DefaultsAreWrittenOnceAndSavedHostsWin) {
    test::MemorySettings settings;
    const MapService defaults = MapService::Load(settings);
    EXPECT_EQ(defaults.satellite_host, "khm{n}.google.com");
    EXPECT_EQ(defaults.overlay_host, "mt{n}.google.com");
    EXPECT_EQ(defaults.service_page, "https://maps.google.com/");
    EXPECT_EQ(defaults.version_domain, "khms0.google.com");
    EXPECT_EQ(defaults.referer, "https://maps.google.com/");
    EXPECT_EQ(MapVersionMarker(defaults), "khms0.google.com/kh?v=");
    // Load has stored one entry for each of the five fields compared above. The next Load
    // therefore finds them all present.
    EXPECT_EQ(settings.texts.size(), 5u);

    // Only two of the stored entries are changed. The second Load has to pick these up and leave
    // the overlay host at the default stored by the first one, and the marker has to follow the
    // new domain.
    settings.texts["Map_sat_host"] = "127.0.0.1:9";
    settings.texts["Map_version_domain"] = "tiles.example";
    const MapService saved = MapService::Load(settings);
    EXPECT_EQ(saved.satellite_host, "127.0.0.1:9");
    EXPECT_EQ(MapVersionMarker(saved), "tiles.example/kh?v=");
    EXPECT_EQ(saved.overlay_host, defaults.overlay_host);
}

}  // namespace
}  // namespace sky
