#include "store/mbtiles.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <optional>

#include "base/file_io.h"
#include "store/offline_areas.h"
#include "store/sql_statement.h"
#include "store/tile_cache.h"

namespace sky {
namespace {

namespace fs = std::filesystem;

constexpr double kMaxLatitude = 85.05112878;
constexpr int kTilesPerTransaction = 1000;
constexpr size_t kMaxNameLength = 60;
constexpr size_t kMaxAttributionLength = 200;
// A 256 x 256 tile, even an uncompressed 16-bit PNG, stays well below this;
// a bigger cell is refused before its bytes are read.
constexpr int64_t kMaxTileBytes = int64_t{1} << 20;
// Metadata values read: the few used, each cut to this length in SQL.
constexpr int kMaxMetadataValue = 1000;

struct Database {
    sqlite3* db = nullptr;
    ~Database() { sqlite3_close_v2(db); }
};

// Printable text of at most `limit` bytes: tags (attributions often hold
// links) and control characters dropped, blanks trimmed.
std::string PlainText(const std::string& text, size_t limit) {
    std::string out;
    bool in_tag = false;
    for (char c : text) {
        if (c == '<') in_tag = true;
        if (!in_tag && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
        if (c == '>') in_tag = false;
    }
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    if (out.size() > limit) {
        out.resize(limit);
        // Never end inside a UTF-8 sequence.
        while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80)
            out.pop_back();
        if (!out.empty() && (static_cast<unsigned char>(out.back()) & 0x80) != 0) out.pop_back();
    }
    return out;
}

std::string Number(double value) {
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, end.ptr);
}

int32_t FlipRow(int64_t row, int zoom) {
    return static_cast<int32_t>((int64_t{1} << zoom) - 1 - row);
}

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string StoreFile(SettingsStore& store) {
    const char* name =
        store.Connection() != nullptr ? sqlite3_db_filename(store.Connection(), "main") : nullptr;
    return name != nullptr ? name : "";
}

}  // namespace

TileBox TilesCovering(const GeoBounds& b, int zoom) {
    const double n = std::ldexp(1.0, zoom);
    const int32_t last = static_cast<int32_t>(n) - 1;
    auto column = [&](double lon) {
        return std::clamp(static_cast<int32_t>(std::floor((lon + 180.0) / 360.0 * n)), 0, last);
    };
    auto row = [&](double lat) {
        const double r = std::clamp(lat, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
        const double y = (1.0 - std::asinh(std::tan(r)) / std::numbers::pi) / 2.0 * n;
        return std::clamp(static_cast<int32_t>(std::floor(y)), 0, last);
    };
    return {column(b.west), row(b.north), column(b.east), row(b.south)};
}

GeoBounds TileGeoBounds(TileAddress t) {
    const double n = std::ldexp(1.0, t.z);
    auto lat = [&](double y) {
        return std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y / n))) * 180.0 /
               std::numbers::pi;
    };
    return {lat(t.y + 1.0), t.x / n * 360.0 - 180.0, lat(t.y), (t.x + 1.0) / n * 360.0 - 180.0};
}

std::variant<GeoBounds, std::string> ParseBounds(const std::string& text) {
    double v[4];
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at == end || *at != ',') return std::string("--bounds needs four numbers: S,W,N,E");
            ++at;
        }
        const auto parsed = std::from_chars(at, end, v[i]);
        if (parsed.ec != std::errc() || !std::isfinite(v[i])) {
            return std::string("--bounds needs four numbers: S,W,N,E");
        }
        at = parsed.ptr;
    }
    if (at != end) return std::string("--bounds needs four numbers: S,W,N,E");
    const GeoBounds b{v[0], v[1], v[2], v[3]};
    if (b.south < -90 || b.north > 90 || b.west < -180 || b.east > 180) {
        return std::string(
            "--bounds: latitudes lie within -90..90 and longitudes within -180..180");
    }
    if (b.south >= b.north) return std::string("--bounds: south must be below north");
    if (b.west >= b.east) return std::string("--bounds: west must lie west of east");
    return b;
}

std::variant<MbtilesImport, std::string> ImportMbtiles(SettingsStore& store,
                                                       const std::string& path,
                                                       const ImportProgress& progress) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return path + " is not a file that can be read.";
    if (store.Connection() == nullptr || store.ReadOnly()) {
        return std::string("The settings file cannot be written, so nothing can be imported.");
    }
    if (IsSameFile(path, StoreFile(store))) return path + " is the station's own settings file.";
    Database in;
    if (sqlite3_open_v2(path.c_str(), &in.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        return path + " cannot be opened: " + sqlite3_errmsg(in.db);
    }
    std::map<std::string, std::string> meta;
    {
        // Only the names used, and never a whole value of any length.
        StatementPtr st = PrepareStatement(
            in.db,
            "SELECT name, substr(CAST(value AS BLOB), 1, ?1) FROM metadata WHERE name IN "
            "('name', 'format', 'attribution')");
        if (!st) {
            return path + " is not an MBTiles file (" + sqlite3_errmsg(in.db) + ").";
        }
        sqlite3_bind_int(st.get(), 1, kMaxMetadataValue);
        while (sqlite3_step(st.get()) == SQLITE_ROW)
            meta[ColumnText(st.get(), 0)] = ColumnText(st.get(), 1);
    }
    // A cell too big for a tile is not read at all (NULL, then skipped).
    StatementPtr tiles = PrepareStatement(
        in.db,
        "SELECT zoom_level, tile_column, tile_row, CASE WHEN typeof(tile_data) = 'blob' AND "
        "length(tile_data) <= ?1 THEN tile_data END FROM tiles");
    if (!tiles) return path + " is not an MBTiles file (" + sqlite3_errmsg(in.db) + ").";
    sqlite3_bind_int64(tiles.get(), 1, kMaxTileBytes);
    int64_t total = 0;
    if (StatementPtr count = PrepareStatement(in.db, "SELECT COUNT(*) FROM tiles");
        count && sqlite3_step(count.get()) == SQLITE_ROW) {
        total = sqlite3_column_int64(count.get(), 0);
    }
    std::optional<TileFormat> format;
    if (auto it = meta.find("format"); it != meta.end() && !it->second.empty()) {
        format = ParseTileFormat(it->second);
        if (!format) {
            return path + " holds " + PlainText(it->second, 20) +
                   " tiles; only PNG and JPEG tiles can be shown on the map.";
        }
    }
    MapSources sources(store);
    TileSource source;
    source.name = PlainText(meta["name"], kMaxNameLength);
    if (source.name.empty())
        source.name = PlainText(fs::path(path).stem().string(), kMaxNameLength);
    if (source.name.empty()) source.name = "Imported map";
    source.attribution = PlainText(meta["attribution"], kMaxAttributionLength);
    source.format = format.value_or(TileFormat::kPng);
    source.min_zoom = kSourceMinZoom;
    source.max_zoom = kSourceMaxZoom;
    MbtilesImport result;
    result.name = source.name;
    if (std::optional<TileSource> existing = sources.Find(source.name)) {
        if (!existing->Imported() || existing->id == kBuiltInSource) {
            return "A map source named \"" + source.name +
                   "\" exists already and was not imported from a file.";
        }
        result.source = existing->id;
    } else {
        auto added = sources.Add(source);
        if (auto* why = std::get_if<std::string>(&added)) return *why;
        result.source = std::get<int64_t>(added);
    }

    sqlite3* db = store.Connection();
    StatementPtr insert = PrepareStatement(
        db,
        "INSERT OR REPLACE INTO source_tiles(source, x, y, z, data) VALUES(?1, ?2, ?3, ?4, ?5)");
    if (!insert) return std::string("The settings file cannot be written: ") + sqlite3_errmsg(db);
    // Kept like a downloaded offline area, so the cache limit leaves the tiles
    // alone; each place is kept before its tile is stored, since the trimmer
    // on its thread may sweep while the import goes on.
    OfflineAreas areas(store);
    const int64_t area =
        areas.Add(result.source, "Imported from " + fs::path(path).filename().string(), {});
    StatementPtr keep = PrepareStatement(db,
                                         "INSERT OR IGNORE INTO offline_area_tiles(source, z, x, "
                                         "y, area) VALUES(?1, ?2, ?3, ?4, ?5)");
    if (area < 0 || !keep) {
        return std::string("The settings file cannot be written: ") + sqlite3_errmsg(db);
    }
    std::optional<TileAddress> first;
    int64_t done = 0;
    bool stopped = false;
    bool began = false;
    int min_zoom = kSourceMaxZoom, max_zoom = kSourceMinZoom;
    while (sqlite3_step(tiles.get()) == SQLITE_ROW) {
        if (!began) began = sqlite3_get_autocommit(db) != 0 && Exec(db, "BEGIN");
        ++done;
        const int64_t z = sqlite3_column_int64(tiles.get(), 0);
        const int64_t x = sqlite3_column_int64(tiles.get(), 1);
        const int64_t row = sqlite3_column_int64(tiles.get(), 2);
        const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(tiles.get(), 3));
        const std::span<const uint8_t> bytes(
            data, data != nullptr ? static_cast<size_t>(sqlite3_column_bytes(tiles.get(), 3)) : 0);
        const bool placed = z >= kSourceMinZoom && z <= kSourceMaxZoom && x >= 0 && row >= 0 &&
                            x < (int64_t{1} << z) && row < (int64_t{1} << z);
        if (!placed || !MapTileFormat(bytes)) {
            ++result.skipped;
        } else {
            const TileAddress t{static_cast<int32_t>(x), FlipRow(row, static_cast<int>(z)),
                                static_cast<int32_t>(z)};
            sqlite3_bind_int64(keep.get(), 1, result.source);
            sqlite3_bind_int(keep.get(), 2, t.z);
            sqlite3_bind_int(keep.get(), 3, t.x);
            sqlite3_bind_int(keep.get(), 4, t.y);
            sqlite3_bind_int64(keep.get(), 5, area);
            bool ok = sqlite3_step(keep.get()) == SQLITE_DONE;
            sqlite3_reset(keep.get());
            sqlite3_bind_int64(insert.get(), 1, result.source);
            sqlite3_bind_int(insert.get(), 2, t.x);
            sqlite3_bind_int(insert.get(), 3, t.y);
            sqlite3_bind_int(insert.get(), 4, t.z);
            sqlite3_bind_blob64(insert.get(), 5, bytes.data(), bytes.size(), SQLITE_STATIC);
            ok = ok && sqlite3_step(insert.get()) == SQLITE_DONE;
            sqlite3_reset(insert.get());
            if (!ok) {
                if (began) Exec(db, "ROLLBACK");
                return std::string("The settings file cannot be written: ") + sqlite3_errmsg(db);
            }
            if (!first) first = t;
            min_zoom = std::min(min_zoom, t.z);
            max_zoom = std::max(max_zoom, t.z);
            ++result.stored;
        }
        if (done % kTilesPerTransaction == 0) {
            if (began) began = !Exec(db, "COMMIT");
            if (progress && !progress(done, total)) {
                stopped = true;
                break;
            }
        }
    }
    if (began && !Exec(db, "COMMIT")) {
        Exec(db, "ROLLBACK");
        return std::string("The settings file cannot be written: ") + sqlite3_errmsg(db);
    }
    if (progress && !stopped) progress(done, total);
    if (result.stored > 0) {
        StatementPtr zooms =
            PrepareStatement(db,
                             "UPDATE map_sources SET min_zoom = ?2, max_zoom = ?3, "
                             "format = ?4 WHERE id = ?1");
        if (zooms) {
            sqlite3_bind_int64(zooms.get(), 1, result.source);
            sqlite3_bind_int(zooms.get(), 2, min_zoom);
            sqlite3_bind_int(zooms.get(), 3, max_zoom);
            const char* name = TileFormatName(source.format);
            if (!format)
                name = TileFormatName(
                    MapTileFormat(sources.ReadTile(sources.FindTile(result.source, *first)))
                        .value_or(TileFormat::kPng));
            sqlite3_bind_text(zooms.get(), 4, name, -1, SQLITE_STATIC);
            sqlite3_step(zooms.get());
        }
    } else {
        areas.Remove(area);
    }
    return result;
}

std::vector<TileAddress> CachedPlaces(SettingsStore& store, int64_t source, const GeoBounds& bounds,
                                      int from_zoom, int to_zoom) {
    std::vector<TileAddress> places;
    for (int z = std::max(from_zoom, kSourceMinZoom); z <= std::min(to_zoom, kSourceMaxZoom); ++z) {
        const TileBox box = TilesCovering(bounds, z);
        if (source == kBuiltInSource) {
            const std::vector<TileAddress> found =
                CachedTilesIn(store, TileLayer::kSatellite, z, box);
            places.insert(places.end(), found.begin(), found.end());
            continue;
        }
        StatementPtr st =
            PrepareStatement(store.Connection(),
                             "SELECT x, y FROM source_tiles WHERE source = ?1 AND z = ?2 AND "
                             "x BETWEEN ?3 AND ?4 AND y BETWEEN ?5 AND ?6");
        if (!st) continue;
        sqlite3_bind_int64(st.get(), 1, source);
        const int32_t values[] = {z, box.x0, box.x1, box.y0, box.y1};
        for (int i = 0; i < 5; ++i) sqlite3_bind_int(st.get(), i + 2, values[i]);
        while (sqlite3_step(st.get()) == SQLITE_ROW) {
            places.push_back({sqlite3_column_int(st.get(), 0), sqlite3_column_int(st.get(), 1), z});
        }
    }
    return places;
}

std::variant<int64_t, std::string> ExportMbtiles(SettingsStore& store, int64_t source,
                                                 std::span<const TileAddress> places,
                                                 const std::string& out) {
    MapSources sources(store);
    const std::optional<TileSource> from = sources.FindId(source);
    if (!from) return std::string("The map source is not known.");
    std::error_code ec;
    if (fs::exists(out, ec) && !fs::is_regular_file(out, ec)) return out + " is not a file.";
    if (IsSameFile(out, StoreFile(store))) return out + " is the station's own settings file.";
    const std::string partial = out + ".part";
    fs::remove(partial, ec);
    int64_t written = 0;
    {
        Database file;
        if (sqlite3_open_v2(partial.c_str(), &file.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            const std::string why = sqlite3_errmsg(file.db);
            fs::remove(partial, ec);
            return out + " cannot be written: " + why;
        }
        const bool schema =
            Exec(file.db, "CREATE TABLE metadata(name TEXT, value TEXT)") &&
            Exec(file.db,
                 "CREATE TABLE tiles(zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, "
                 "tile_data BLOB)") &&
            Exec(file.db,
                 "CREATE UNIQUE INDEX tile_index ON tiles(zoom_level, tile_column, tile_row)") &&
            Exec(file.db, "BEGIN");
        StatementPtr insert =
            PrepareStatement(file.db, "INSERT OR REPLACE INTO tiles VALUES(?1, ?2, ?3, ?4)");
        bool ok = schema && insert != nullptr;
        TileCache builtin(store);
        GeoBounds extent{90, 180, -90, -180};
        int min_zoom = kSourceMaxZoom, max_zoom = kSourceMinZoom;
        for (const TileAddress& t : places) {
            if (!ok) break;
            std::vector<uint8_t> bytes;
            if (source == kBuiltInSource) {
                const int64_t row = builtin.FindTile(TileLayer::kSatellite, t);
                if (row >= 0) bytes = builtin.ReadTile(TileLayer::kSatellite, row);
            } else {
                const int64_t row = sources.FindTile(source, t);
                if (row >= 0) bytes = sources.ReadTile(row);
            }
            if (bytes.empty() || t.z < 0 || t.z > 30) continue;
            sqlite3_bind_int(insert.get(), 1, t.z);
            sqlite3_bind_int(insert.get(), 2, t.x);
            sqlite3_bind_int(insert.get(), 3, FlipRow(t.y, t.z));
            sqlite3_bind_blob64(insert.get(), 4, bytes.data(), bytes.size(), SQLITE_STATIC);
            ok = sqlite3_step(insert.get()) == SQLITE_DONE;
            sqlite3_reset(insert.get());
            const GeoBounds b = TileGeoBounds(t);
            extent = {std::min(extent.south, b.south), std::min(extent.west, b.west),
                      std::max(extent.north, b.north), std::max(extent.east, b.east)};
            min_zoom = std::min(min_zoom, t.z);
            max_zoom = std::max(max_zoom, t.z);
            ++written;
        }
        if (ok && written > 0) {
            StatementPtr meta = PrepareStatement(file.db, "INSERT INTO metadata VALUES(?1, ?2)");
            const std::pair<std::string, std::string> rows[] = {
                {"name", source == kBuiltInSource ? fs::path(out).stem().string() : from->name},
                {"format", TileFormatName(from->format)},
                {"bounds", Number(extent.west) + "," + Number(extent.south) + "," +
                               Number(extent.east) + "," + Number(extent.north)},
                {"minzoom", std::to_string(min_zoom)},
                {"maxzoom", std::to_string(max_zoom)},
                {"type", "baselayer"},
                {"version", "1.0"},
                {"attribution", from->attribution},
            };
            for (const auto& [name, value] : rows) {
                if (!meta || !ok) break;
                if (name == "attribution" && value.empty()) continue;
                sqlite3_bind_text(meta.get(), 1, name.data(), static_cast<int>(name.size()),
                                  SQLITE_TRANSIENT);
                sqlite3_bind_text(meta.get(), 2, value.data(), static_cast<int>(value.size()),
                                  SQLITE_TRANSIENT);
                ok = sqlite3_step(meta.get()) == SQLITE_DONE;
                sqlite3_reset(meta.get());
            }
            ok = ok && meta != nullptr && Exec(file.db, "COMMIT");
        }
        if (!ok || written == 0) {
            const std::string why = sqlite3_errmsg(file.db);
            insert.reset();
            sqlite3_close_v2(file.db);
            file.db = nullptr;
            fs::remove(partial, ec);
            if (written == 0 && ok) {
                return "No cached tiles of \"" + from->name + "\" lie there; nothing was written.";
            }
            return out + " cannot be written: " + why;
        }
    }
    fs::rename(partial, out, ec);
    if (ec) {
        fs::remove(partial, ec);
        return out + " cannot be written: " + ec.message();
    }
    return written;
}

}  // namespace sky
