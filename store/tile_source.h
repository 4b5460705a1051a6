#pragma once
// Map tile sources besides the built-in one: a name, a URL template with
// {x}, {y}, {z} (or {q}, the quadkey) and optionally {s}, one of the source's
// server letters; the image type, the zoom range and the attribution text the
// map shows in its corner. A template is checked once, when the source is
// added, and every refusal says why.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "store/tile_cache.h"

namespace sky {

enum class TileFormat : uint8_t { kPng, kJpeg };

// "png" / "jpg", as MBTiles names them.
const char* TileFormatName(TileFormat format);
// "png", "jpg" or "jpeg" (any case).
std::optional<TileFormat> ParseTileFormat(std::string_view text);

// PNG or JPEG by the bytes themselves, when their header says 256 x 256;
// nothing for anything else (an error page, a picture of another size).
std::optional<TileFormat> MapTileFormat(std::span<const uint8_t> bytes);

// Zoom levels a source may cover: the map's own range.
constexpr int kSourceMinZoom = 1;
constexpr int kSourceMaxZoom = 20;

struct TileSource {
    int64_t id = 0;  // kBuiltInSource for the built-in one
    std::string name;
    std::string url_template;  // empty for a source imported from MBTiles
    std::string servers;       // the letters {s} takes, in turn
    TileFormat format = TileFormat::kPng;
    int min_zoom = kSourceMinZoom;
    int max_zoom = kSourceMaxZoom;
    std::string attribution;

    bool Imported() const { return url_template.empty(); }
    bool Covers(int zoom) const { return zoom >= min_zoom && zoom <= max_zoom; }
};

// The built-in source keeps the two tile tables of its own.
constexpr int64_t kBuiltInSource = 0;
constexpr const char* kBuiltInSourceName = "Built-in";

// A checked URL template: literal text and placeholders in order.
struct UrlTemplate {
    enum class Part : uint8_t { kText, kX, kY, kZ, kServer, kQuadkey };
    struct Piece {
        Part part = Part::kText;
        std::string text;  // kText only
    };
    std::vector<Piece> pieces;
    std::string servers;
};

// The template, or why it is refused.
std::variant<UrlTemplate, std::string> ParseUrlTemplate(std::string_view text,
                                                        std::string_view servers);
// The URL of one tile. {s} takes the servers in turn by (x + y).
std::string ExpandUrl(const UrlTemplate& url, TileAddress t);
// The Bing-style quadkey: one digit 0..3 per zoom level, most significant first.
std::string Quadkey(TileAddress t);

// Why the source cannot be added (name, template, zoom range, attribution),
// or nothing when it can.
std::optional<std::string> CheckTileSource(const TileSource& source);

}  // namespace sky
