// URL templates of added map sources, and the checks a new source passes.
#include "store/tile_source.h"

#include <gtest/gtest.h>

#include "tests/support/tile_heads.h"

namespace sky {
namespace {

// Turns both outcomes of the parse into one string, so a template refused by mistake shows its
// reason in the failed comparison instead of throwing from std::get.
std::string Expand(const std::string& text, const std::string& servers, TileAddress t) {
    auto parsed = ParseUrlTemplate(text, servers);
    if (auto* why = std::get_if<std::string>(&parsed)) return "refused: " + *why;
    return ExpandUrl(std::get<UrlTemplate>(parsed), t);
}

TEST(UrlTemplate, ExpandsEachPlaceholder) {
    // The {s} rows fit a letter chosen by (x + y) mod the number of letters: with "abc", tile 1,1
    // gives 2 and "c", and tile 2,1 gives 3 mod 3 = 0 and "a" again. The last row shows that a
    // scheme in capitals is accepted and kept as written.
    struct Case {
        const char* text;
        const char* servers;
        TileAddress tile;
        const char* url;
    } cases[] = {
        {"http://h/{z}/{x}/{y}.png", "", {5, 3, 3}, "http://h/3/5/3.png"},
        {"https://h/t?x={x}&y={y}&z={z}", "", {0, 0, 1}, "https://h/t?x=0&y=0&z=1"},
        {"http://{s}.h/{z}/{x}/{y}", "abc", {0, 0, 2}, "http://a.h/2/0/0"},
        {"http://{s}.h/{z}/{x}/{y}", "abc", {1, 0, 2}, "http://b.h/2/1/0"},
        {"http://{s}.h/{z}/{x}/{y}", "abc", {1, 1, 2}, "http://c.h/2/1/1"},
        {"http://{s}.h/{z}/{x}/{y}", "abc", {2, 1, 2}, "http://a.h/2/2/1"},
        {"http://h/q/{q}.jpeg", "", {3, 5, 3}, "http://h/q/213.jpeg"},
        {"HTTP://h/{z}/{y}/{x}", "", {1048575, 7, 20}, "HTTP://h/20/7/1048575"},
    };
    for (const Case& c : cases) EXPECT_EQ(Expand(c.text, c.servers, c.tile), c.url) << c.text;
}

// A quadkey has one digit per zoom level, highest bit first, each being the x bit plus twice the y
// bit. For 3,5 at zoom 3, x is 011 and y is 101, which gives 0+2, 1+0, 1+2, or "213". At zoom 20
// the largest index, 1048575, has all 20 bits set in both directions, hence twenty 3s.
TEST(UrlTemplate, QuadkeysAtSeveralZooms) {
    struct Case {
        TileAddress tile;
        const char* key;
    } cases[] = {
        {{0, 0, 1}, "0"},   {{1, 0, 1}, "1"},
        {{0, 1, 1}, "2"},   {{1, 1, 1}, "3"},
        {{3, 5, 3}, "213"}, {{35210, 21493, 16}, "1202102332221212"},
        {{0, 0, 0}, ""},    {{1048575, 1048575, 20}, "33333333333333333333"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Quadkey(c.tile), c.key) << c.tile.x << "," << c.tile.y << "," << c.tile.z;
    }
}

TEST(UrlTemplate, BadTemplatesAreRefusedWithTheReason) {
    // The reasons are compared whole, so a change of wording has to be made here too. In "{{y}"
    // the second brace opens before the first has closed, which counts as an unclosed "{" and not
    // as a placeholder with an odd name.
    struct Case {
        const char* text;
        const char* servers;
        const char* why;
    } cases[] = {
        {"", "", "The URL template is empty."},
        {"ftp://h/{z}/{x}/{y}", "", "The URL template must start with http:// or https://."},
        {"h/{z}/{x}/{y}", "", "The URL template must start with http:// or https://."},
        {"http://h/{z}/{x}", "", "The URL template has no {y} (nor {q})."},
        {"http://h/{x}/{y}", "", "The URL template has no {z} (nor {q})."},
        {"http://h/{z}/{y}", "", "The URL template has no {x} (nor {q})."},
        {"http://h/{z}/{x}/{y", "", "The URL template has a \"{\" without its \"}\"."},
        {"http://h/{z}/{x}/{{y}", "", "The URL template has a \"{\" without its \"}\"."},
        {"http://h/z}/{x}/{y}", "", "The URL template has a \"}\" without its \"{\"."},
        {"http://h/{zoom}/{x}/{y}", "",
         "The URL template has an unknown placeholder {zoom}; use {x}, {y}, {z}, {s} or {q}."},
        {"http://h/{}/{x}/{y}", "",
         "The URL template has an unknown placeholder {}; use {x}, {y}, {z}, {s} or {q}."},
        {"http://{s}.h/{z}/{x}/{y}", "",
         "The URL template uses {s} but no server letters are given."},
        {"http://{s}.h/{z}/{x}/{y}", "a/b",
         "Server letters may only be letters and digits, such as \"abc\"."},
        {"http://h/{z}/{x}/{y} .png", "",
         "The URL template contains a space or a control character."},
        {"http://h/{z}/{x}/{y}\n", "", "The URL template contains a space or a control character."},
    };
    for (const Case& c : cases) {
        auto parsed = ParseUrlTemplate(c.text, c.servers);
        // The string alternative means refusal. ASSERT ends the test here, since std::get on the
        // other alternative would throw.
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
        EXPECT_EQ(std::get<std::string>(parsed), c.why) << c.text;
    }
}

TEST(TileSourceCheck, NameZoomsAndAttribution) {
    TileSource good;
    good.name = "Field server";
    good.url_template = "http://127.0.0.1/{z}/{x}/{y}.png";
    // The unchanged source has to pass first; otherwise the refusals below could come from
    // something other than the one field each case changes.
    EXPECT_EQ(CheckTileSource(good), std::nullopt);
    struct Case {
        void (*change)(TileSource&);
        const char* why;
    } cases[] = {
        {[](TileSource& s) { s.name.clear(); }, "The map source needs a name."},
        {[](TileSource& s) { s.name = "built-in"; },
         "\"Built-in\" is the name of the built-in source."},
        {[](TileSource& s) { s.name = std::string(61, 'n'); },
         "The name is too long (at most 60 characters)."},
        {[](TileSource& s) { s.min_zoom = 0; },
         "The zoom range must lie within 1 to 20, lowest first."},
        {[](TileSource& s) { s.min_zoom = 12, s.max_zoom = 11; },
         "The zoom range must lie within 1 to 20, lowest first."},
        {[](TileSource& s) { s.url_template = "http://h/{z}"; },
         "The URL template has no {x} (nor {q})."},
        {[](TileSource& s) { s.attribution = "a\x01"; },
         "The attribution contains a control character."},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that changes don't pile up and an earlier fault can't
        // hide a later one.
        TileSource s = good;
        c.change(s);
        // An accepted source yields "accepted", which no case expects, so it fails with a readable
        // text.
        EXPECT_EQ(CheckTileSource(s).value_or("accepted"), c.why);
    }
}

// The format is told from the bytes alone and only for 256 x 256 pictures: a 512 x 512 PNG header
// is refused like an HTML error page or an empty body.
TEST(MapTileFormat, OnlyTileSizedPngAndJpeg) {
    EXPECT_EQ(MapTileFormat(test::PngHead(256, 256)), TileFormat::kPng);
    EXPECT_EQ(MapTileFormat(test::JpegHead(256, 256)), TileFormat::kJpeg);
    EXPECT_EQ(MapTileFormat(test::PngHead(512, 512)), std::nullopt);
    const std::string page = "<html><body>Not found</body></html>";
    EXPECT_EQ(MapTileFormat(std::vector<uint8_t>(page.begin(), page.end())), std::nullopt);
    EXPECT_EQ(MapTileFormat({}), std::nullopt);
}

}  // namespace
}  // namespace sky
