/*
 * Turns a map source's URL template into checked pieces, builds tile URLs from them and decides
 * whether a source may be added. ParseUrlTemplate splits the text once into literals and
 * placeholders; ExpandUrl then walks those pieces for one tile without checking them again, so it
 * relies on a template that has been through the parser. CheckTileSource runs the same parser just
 * for its refusal text and drops the pieces. Refusals travel as readable sentences, and the
 * functions keep no state between calls.
 */
#include "store/tile_source.h"

#include <algorithm>
#include <cctype>

#include "store/tile_image.h"

namespace sky {
namespace {

constexpr size_t kMaxNameLength = 60;
constexpr size_t kMaxAttributionLength = 200;
constexpr size_t kMaxTemplateLength = 2000;

// The cast matters: where char is signed, bytes from 0x80 up would be negative and count as
// control characters, so UTF-8 text would be refused.
bool HasControlOrBlank(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || c == ' ';
    });
}

bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // std::tolower is undefined for negative values other than EOF, hence the step through
    // unsigned char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

const char* TileFormatName(TileFormat format) {
    return format == TileFormat::kJpeg ? "jpg" : "png";
}

std::optional<TileFormat> ParseTileFormat(std::string_view text) {
    const std::string lower = Lower(text);
    if (lower == "png") return TileFormat::kPng;
    if (lower == "jpg" || lower == "jpeg") return TileFormat::kJpeg;
    return std::nullopt;
}

// The layer passed to HasTileSize serves here just to choose the format to test: overlay stands
// for PNG, satellite for JPEG.
std::optional<TileFormat> MapTileFormat(std::span<const uint8_t> bytes) {
    if (HasTileSize(TileLayer::kOverlay, bytes)) return TileFormat::kPng;
    if (HasTileSize(TileLayer::kSatellite, bytes)) return TileFormat::kJpeg;
    return std::nullopt;
}

std::variant<UrlTemplate, std::string> ParseUrlTemplate(std::string_view text,
                                                        std::string_view servers) {
    using Part = UrlTemplate::Part;
    if (text.empty()) return std::string("The URL template is empty.");
    if (text.size() > kMaxTemplateLength) return std::string("The URL template is too long.");
    if (HasControlOrBlank(text)) {
        return std::string("The URL template contains a space or a control character.");
    }
    const std::string lower = Lower(text.substr(0, 8));
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) {
        return std::string("The URL template must start with http:// or https://.");
    }
    UrlTemplate url;
    url.servers = std::string(servers);
    // One flag per Part, indexed by the enumerator's value; a new Part needs a larger array.
    bool seen[6] = {};
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find_first_of("{}", at);
        const size_t literal_end = open == std::string_view::npos ? text.size() : open;
        // For "a/{x}.png" the pieces become "a/", kX and ".png"; two placeholders side by side get
        // no empty text piece between them.
        if (literal_end > at) {
            url.pieces.push_back({Part::kText, std::string(text.substr(at, literal_end - at))});
        }
        if (open == std::string_view::npos) break;
        if (text[open] == '}')
            return std::string("The URL template has a \"}\" without its \"{\".");
        // Looking for either brace catches nesting: in "{x{y}" the next brace is another "{", so
        // the first one counts as unclosed.
        const size_t close = text.find_first_of("{}", open + 1);
        if (close == std::string_view::npos || text[close] == '{') {
            return std::string("The URL template has a \"{\" without its \"}\".");
        }
        const std::string_view name = text.substr(open + 1, close - open - 1);
        Part part;
        if (name == "x") {
            part = Part::kX;
        } else if (name == "y") {
            part = Part::kY;
        } else if (name == "z") {
            part = Part::kZ;
        } else if (name == "s") {
            part = Part::kServer;
        } else if (name == "q") {
            part = Part::kQuadkey;
        } else {
            return "The URL template has an unknown placeholder {" + std::string(name) +
                   "}; use {x}, {y}, {z}, {s} or {q}.";
        }
        seen[static_cast<int>(part)] = true;
        url.pieces.push_back({part, {}});
        at = close + 1;
    }
    // The quadkey holds column, row and zoom in one.
    if (!seen[static_cast<int>(Part::kQuadkey)]) {
        // Without {q} each of these three must appear, or different tiles would share one URL. The
        // first one absent is named.
        for (auto [part, name] :
             {std::pair{Part::kX, "{x}"}, std::pair{Part::kY, "{y}"}, std::pair{Part::kZ, "{z}"}}) {
            if (!seen[static_cast<int>(part)]) {
                return std::string("The URL template has no ") + name + " (nor {q}).";
            }
        }
    }
    if (seen[static_cast<int>(Part::kServer)] && servers.empty()) {
        return std::string("The URL template uses {s} but no server letters are given.");
    }
    // all_of is true for an empty string, so a template without {s} needs no letters; letters that
    // are given are checked even when {s} is unused.
    if (!std::all_of(servers.begin(), servers.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })) {
        return std::string("Server letters may only be letters and digits, such as \"abc\".");
    }
    return url;
}

std::string ExpandUrl(const UrlTemplate& url, TileAddress t) {
    using Part = UrlTemplate::Part;
    std::string out;
    for (const UrlTemplate::Piece& piece : url.pieces) {
        switch (piece.part) {
            case Part::kText:
                out += piece.text;
                break;
            case Part::kX:
                out += std::to_string(t.x);
                break;
            case Part::kY:
                out += std::to_string(t.y);
                break;
            case Part::kZ:
                out += std::to_string(t.z);
                break;
            case Part::kServer:
                // An empty server list would make the remainder below divide by zero.
                if (!url.servers.empty()) {
                    // The sum is made in 64 bits so that adding two large coordinates does not
                    // overflow an int. With servers "abc", x = 5 and y = 6 give 11 % 3 = 2, the
                    // letter c. A remainder takes the sign of the sum, so a negative one is
                    // flipped before it is used as an index.
                    const int64_t turn =
                        (int64_t{t.x} + t.y) % static_cast<int64_t>(url.servers.size());
                    out += url.servers[static_cast<size_t>(turn < 0 ? -turn : turn)];
                }
                break;
            case Part::kQuadkey:
                out += Quadkey(t);
                break;
        }
    }
    return out;
}

// Each level takes one bit of x, worth 1, and one bit of y, worth 2, from the highest down. For x
// = 3, y = 5, z = 3 the masks 4, 2 and 1 give the digits 2, 1 and 3, so the key is "213". Zoom 0
// gives an empty key.
std::string Quadkey(TileAddress t) {
    std::string key;
    for (int level = t.z; level > 0; --level) {
        const uint32_t mask = uint32_t{1} << (level - 1);
        char digit = '0';
        if ((static_cast<uint32_t>(t.x) & mask) != 0) digit += 1;
        if ((static_cast<uint32_t>(t.y) & mask) != 0) digit += 2;
        key += digit;
    }
    return key;
}

// The checks run in order and the first failure is the one returned.
std::optional<std::string> CheckTileSource(const TileSource& source) {
    if (source.name.empty()) return std::string("The map source needs a name.");
    if (source.name.size() > kMaxNameLength) {
        return "The name is too long (at most " + std::to_string(kMaxNameLength) + " characters).";
    }
    if (HasControl(source.name)) return std::string("The name contains a control character.");
    if (Lower(source.name) == Lower(kBuiltInSourceName)) {
        return std::string("\"") + kBuiltInSourceName + "\" is the name of the built-in source.";
    }
    // An imported source has no template, so neither that nor its server letters are parsed.
    if (!source.Imported()) {
        auto parsed = ParseUrlTemplate(source.url_template, source.servers);
        if (auto* why = std::get_if<std::string>(&parsed)) return *why;
    }
    // With the lowest zoom no higher than the highest, testing the two outer ends keeps both
    // within the limits.
    if (source.min_zoom < kSourceMinZoom || source.max_zoom > kSourceMaxZoom ||
        source.min_zoom > source.max_zoom) {
        return "The zoom range must lie within " + std::to_string(kSourceMinZoom) + " to " +
               std::to_string(kSourceMaxZoom) + ", lowest first.";
    }
    if (source.attribution.size() > kMaxAttributionLength) {
        return "The attribution is too long (at most " + std::to_string(kMaxAttributionLength) +
               " characters).";
    }
    if (HasControl(source.attribution)) {
        return std::string("The attribution contains a control character.");
    }
    return std::nullopt;
}

}  // namespace sky
