/*
 * Brings tiles from an MBTiles file into the store as a map source, and writes a source's cached
 * tiles out as such a file. An import reads its input over a read-only connection with limits on
 * value size, temporary space and time, and copies the tiles in short transactions into a source
 * hidden by a mark in map_source_imports. One last transaction names that source and takes away
 * the mark; a failure discards it, and the next import sweeps what a killed process left. An
 * export fills a partial file and renames it once complete. Both flip tile rows, since MBTiles
 * counts them from the south.
 */
#include "store/mbtiles.h"

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <optional>

#include "base/file_io.h"
#include "base/number_format.h"
#include "store/bounded_temp_vfs.h"
#include "store/offline_areas.h"
#include "store/sql_statement.h"
#include "store/tile_cache.h"

namespace sky {
namespace {

namespace fs = std::filesystem;

// Web Mercator's square map ends at this latitude, atan(sinh(pi)) in degrees; nearer the poles the
// projected row would run towards infinity.
constexpr double kMaxLatitude = 85.05112878;
// Also how often an import asks for a stop and reports progress, as both happen between
// transactions.
constexpr int kTilesPerTransaction = 1000;
constexpr size_t kMaxNameLength = 60;
constexpr size_t kMaxAttributionLength = 200;
// A 256 x 256 tile, even an uncompressed 16-bit PNG, stays well below this;
// a bigger cell is refused before its bytes are read.
constexpr int64_t kMaxTileBytes = int64_t{1} << 20;
// Metadata values read: the few used, each cut to this length in SQL.
constexpr int kMaxMetadataValue = 1000;

// Closes on every way out of a scope. sqlite3_close_v2 accepts a null handle, so a failed open
// needs no special case.
struct Database {
    sqlite3* db = nullptr;
    ~Database() { sqlite3_close_v2(db); }
};

// Printable text of at most `limit` bytes: tags (attributions often hold
// links) and control characters dropped, blanks trimmed.
std::string PlainText(const std::string& text, size_t limit) {
    // "<a href='x'>Maps</a> team" gives "Maps team". A '<' without its '>' drops the rest of the
    // text, and a line break is dropped without leaving a blank.
    std::string out;
    bool in_tag = false;
    for (char c : text) {
        if (c == '<') in_tag = true;
        if (!in_tag && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
        // Cleared after the append above, so the '>' that ends a tag is dropped with it.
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
        // With the continuation bytes gone, the last byte may be the lead byte of the character
        // that was cut. Six bytes of "aé€" cut to four leave 61 C3 A9 E2; E2 goes here and "aé"
        // remains.
        if (!out.empty() && (static_cast<unsigned char>(out.back()) & 0x80) != 0) out.pop_back();
    }
    return out;
}

// to_chars ignores the locale, so the decimal mark is a point; the export joins these numbers with
// commas, which a decimal comma would break.
std::string Number(double value) {
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, end.ptr);
}

// Its own inverse, so import and export share it: at zoom 3 there are 8 rows, row 1 becomes 6 and
// row 6 becomes 1. Callers check the zoom before the shift, and the import checks the row as well.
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

// The box includes both its ends. At zoom 2 there are 4 columns, so longitudes 0 to 90 give
// columns 2 to 3: an east edge on a tile border takes in the tile beyond it. Longitude 180 would
// give column 4 and is clamped to 3. Rows grow southwards, so the north edge gives the first row.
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

// The inverse of the projection in TilesCovering, ordered south, west, north, east. The south edge
// is that of row y + 1. Tile x 1, y 0 at zoom 1 reaches from latitude 0 to about 85.05 and from
// longitude 0 to 180.
GeoBounds TileGeoBounds(TileAddress t) {
    const double n = std::ldexp(1.0, t.z);
    auto lat = [&](double y) {
        return std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y / n))) * 180.0 /
               std::numbers::pi;
    };
    return {lat(t.y + 1.0), t.x / n * 360.0 - 180.0, lat(t.y), (t.x + 1.0) / n * 360.0 - 180.0};
}

// "47,5,48.5,11" gives south 47, west 5, north 48.5 and east 11. from_chars skips no blanks, so
// "47, 5,48.5,11" is refused.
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
        // from_chars also reads "inf" and "nan". The range tests below would let a NaN through,
        // because every comparison with it is false.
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
    // A box across the 180th meridian has its west edge at the greater longitude and is refused
    // here; TilesCovering could not describe it as one run of columns.
    if (b.west >= b.east) return std::string("--bounds: west must lie west of east");
    return b;
}

// Each part begins with "; " so that it can be added to a finished sentence; with nothing skipped
// the text is empty.
std::string SkippedText(const MbtilesImport& r) {
    std::string text;
    if (r.skipped > 0) {
        text += "; " + FormatGrouped(r.skipped) + " skipped (not 256 x 256 PNG or JPEG tiles)";
    }
    if (r.misplaced > 0) {
        text += "; " + FormatGrouped(r.misplaced) +
                " skipped (zoom, column or row not a whole number in range)";
    }
    return text;
}

namespace {

// Watches the queries on the imported file: a step that gives no row for
// too long, or runs past a stop, is interrupted.
struct Watch {
    std::chrono::milliseconds stall;
    const std::atomic<bool>* stop = nullptr;
    // InputFile::Step sets this anew for each row, so the limit applies to the wait for one row
    // and not to the whole import.
    std::chrono::steady_clock::time_point began{};
    bool stalled = false;
    bool stopped = false;

    // SQLite calls this from within a running query, and a result other than 0 makes it give up
    // with an interrupt. The flags stay set, because the result code alone would not tell a stop
    // from a stall.
    static int OnProgress(void* self) {
        auto& w = *static_cast<Watch*>(self);
        if (w.stop != nullptr && w.stop->load()) w.stopped = true;
        if (std::chrono::steady_clock::now() - w.began > w.stall) w.stalled = true;
        return w.stopped || w.stalled ? 1 : 0;
    }
};

// The imported file, read only, with every query bounded: its values, its
// temporary files and its time. The layer outlives the connection.
struct InputFile {
    explicit InputFile(const ImportOptions& options)
        : temp(options.limits.max_temp_bytes),
          watch{std::chrono::milliseconds(options.limits.stall_ms), options.stop} {}

    int Open(const std::string& path, const ImportLimits& limits) {
        const int rc = sqlite3_open_v2(path.c_str(), &file.db, SQLITE_OPEN_READONLY, temp.name());
        if (rc != SQLITE_OK) return rc;
        // A longer string or blob makes the query fail with SQLITE_TOOBIG, which FileFailure turns
        // into its own message.
        sqlite3_limit(file.db, SQLITE_LIMIT_LENGTH, limits.max_value_bytes);
        // Sorting and temporary tables go to files rather than memory, where the limit on
        // temporary space applies.
        if (!Exec(file.db, "PRAGMA temp_store = FILE")) return sqlite3_errcode(file.db);
        // SQLite keeps the address of watch, so an InputFile must stay where it is while its
        // connection is open.
        sqlite3_progress_handler(file.db, 1000, &Watch::OnProgress, &watch);
        return SQLITE_OK;
    }
    // One step, its time counted from now.
    int Step(sqlite3_stmt* st) {
        watch.began = std::chrono::steady_clock::now();
        return sqlite3_step(st);
    }

    // Members are destroyed in reverse order, so the connection closes first, while the watch and
    // the file layer it uses still exist. Keep file last.
    BoundedTempVfs temp;
    Watch watch;
    Database file;
};

std::string Megabytes(int64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

ImportFailure Stopped(const std::string& path) {
    return {"The import of " + path + " was stopped; nothing was imported.", true};
}

ImportFailure TooManyTiles(const std::string& path, const ImportLimits& limits) {
    return {path + " holds more than " + FormatGrouped(limits.max_tiles) +
                " tiles, more than can be imported.",
            true};
}

// Why the file's query failed, after its step or prepare gave `rc`.
ImportFailure FileFailure(const std::string& path, InputFile& in, int rc,
                          const ImportLimits& limits) {
    // Both tests come before the result code, since a stop and a stall interrupt the query with
    // the same one. When both are set, the user's stop is what gets reported.
    if (in.watch.stopped) return Stopped(path);
    if (in.watch.stalled) {
        return {path + " was not imported: reading it gave nothing for " +
                    FormatGeneral(static_cast<double>(limits.stall_ms) / 1000.0, 3) +
                    " s (its tiles or metadata may be a view without end).",
                true};
    }
    // The low byte is the primary code; extended codes add detail above it. SQLITE_CORRUPT_VTAB,
    // 267, is 11 here, the same as SQLITE_CORRUPT.
    switch (rc & 0xFF) {
        case SQLITE_TOOBIG:
            return {path + " was not imported: it holds a value of more than " +
                        Megabytes(limits.max_value_bytes) + ".",
                    true};
        case SQLITE_FULL:
            return {path + " was not imported: reading it needs more than " +
                        Megabytes(limits.max_temp_bytes) + " of temporary space.",
                    true};
        default:
            return {
                path + " is damaged (" + sqlite3_errmsg(in.file.db) + "); nothing was imported.",
                true};
    }
}

// Removes a hidden source with its tiles and areas, then its mark.
void Discard(SettingsStore& store, int64_t source) {
    // The mark goes only after the source did. If the removal fails, the source stays hidden and a
    // later sweep finds it again.
    if (MapSources(store).Remove(source)) {
        RunWithNumbers(store.Connection(), "DELETE FROM map_source_imports WHERE source = ?1", {source});
    }
}

// The hidden sources of imports that no longer run: those of killed
// processes and this process's own (it runs one import at a time).
void SweepImports(SettingsStore& store) {
    std::vector<int64_t> stale;
    if (StatementPtr st =
            PrepareStatement(store.Connection(), "SELECT source, pid FROM map_source_imports")) {
        // The ids are gathered first and discarded after the loop, so the table is not changed
        // while this statement is reading it.
        while (sqlite3_step(st.get()) == SQLITE_ROW) {
            const auto pid = static_cast<pid_t>(sqlite3_column_int64(st.get(), 1));
            // Signal 0 sends nothing and just tests whether the process exists. ESRCH means it is
            // gone; with EPERM it exists under another user, so its import is left alone.
            if (pid == getpid() || (kill(pid, 0) != 0 && errno == ESRCH)) {
                stale.push_back(sqlite3_column_int64(st.get(), 0));
            }
        }
    }
    for (int64_t source : stale) Discard(store, source);
}

// A name no user source can have (control characters are refused).
std::string HiddenName(int64_t nonce) {
    // The process id and the nonce keep hidden names apart, as map_sources.name is UNIQUE and
    // several processes may import into one store.
    return "\x01import " + std::to_string(getpid()) + " " + std::to_string(nonce);
}

// Statements on the store's connection run one short transaction at a time,
// so the window, downloads and the trimmer go on between them. `why` holds
// the first error, taken before any rollback can replace it.
class StoreWriter {
public:
    explicit StoreWriter(sqlite3* db) : db_(db) {}
    // Lets a caller return early in the middle of a transaction without leaving it open on the
    // shared connection.
    ~StoreWriter() { Rollback(); }

    void Begin() {
        // Autocommit is off inside a transaction, so calling this for every tile opens one only
        // after the last has ended. began_ is set just for a transaction opened here; one begun
        // elsewhere on the connection is neither committed nor rolled back by this writer.
        if (!began_ && sqlite3_get_autocommit(db_) != 0) began_ = Exec(db_, "BEGIN");
    }
    // Ends the transaction: committed when all went well, else rolled back.
    bool Commit() {
        if (ok() && began_) Check(Exec(db_, "COMMIT"));
        // After a good COMMIT autocommit is on again and this merely clears began_. After a failed
        // one the transaction may still be open, and this ends it.
        Rollback();
        return ok();
    }
    void Rollback() {
        // SQLite rolls back by itself on some errors, such as a full disk; autocommit is then on
        // and there is nothing left to roll back.
        if (began_ && sqlite3_get_autocommit(db_) == 0) Exec(db_, "ROLLBACK");
        began_ = false;
    }
    // False from the first error on, even when this step went well. A series of steps can
    // therefore run without a test after each, and Commit gives the verdict.
    bool Check(bool ok) {
        if (!ok && why_.empty()) why_ = sqlite3_errmsg(db_);
        return ok && why_.empty();
    }
    bool Step(sqlite3_stmt* st) {
        const bool done = sqlite3_step(st) == SQLITE_DONE;
        Check(done);
        // Readies the statement for the next tile; SQLite keeps the bindings until they are set
        // again.
        sqlite3_reset(st);
        return ok();
    }
    bool Run(const char* sql, std::initializer_list<int64_t> values) {
        return Check(RunWithNumbers(db_, sql, values));
    }
    bool ok() const { return why_.empty(); }
    const std::string& why() const { return why_; }

private:
    sqlite3* db_;
    bool began_ = false;
    std::string why_;
};

ImportFailure StoreFailure(SettingsStore& store, const std::string& path, const std::string& why) {
    return {"The settings file " + StoreFile(store) + " cannot be written (" + why +
                "); nothing was imported from " + path + ".",
            true};
}

}  // namespace

std::variant<MbtilesImport, ImportFailure> ImportMbtiles(SettingsStore& store,
                                                         const std::string& path,
                                                         const ImportOptions& options) {
    const ImportLimits& limits = options.limits;
    std::error_code ec;
    // Until the hidden source is added, failures return directly, as there is nothing to take
    // back; later ones go through fail.
    if (!fs::is_regular_file(path, ec))
        return ImportFailure{path + " is not a file that can be read."};
    if (store.Connection() == nullptr || store.ReadOnly()) {
        return ImportFailure{"The settings file cannot be written, so nothing can be imported."};
    }
    if (IsSameFile(path, StoreFile(store))) {
        return ImportFailure{path + " is the station's own settings file."};
    }
    InputFile in(options);
    if (in.temp.name() == nullptr || in.Open(path, limits) != SQLITE_OK) {
        return ImportFailure{path + " cannot be opened: " + sqlite3_errmsg(in.file.db)};
    }
    // A query that cannot be prepared means no MBTiles file, unless the
    // file's own schema is damaged.
    auto unprepared = [&] {
        const int rc = sqlite3_errcode(in.file.db);
        if ((rc & 0xFF) == SQLITE_CORRUPT) return FileFailure(path, in, rc, limits);
        return ImportFailure{path + " is not an MBTiles file (" + sqlite3_errmsg(in.file.db) +
                             ")."};
    };
    std::map<std::string, std::string> meta;
    {
        // Only the names used, and never a whole value of any length.
        StatementPtr st = PrepareStatement(
            in.file.db,
            "SELECT name, substr(CAST(value AS BLOB), 1, ?1) FROM metadata WHERE name IN "
            "('name', 'format', 'attribution')");
        if (!st) return unprepared();
        // The cast to BLOB makes substr count bytes rather than characters, so the value read is
        // at most this many bytes long.
        sqlite3_bind_int(st.get(), 1, kMaxMetadataValue);
        int rc;
        while ((rc = in.Step(st.get())) == SQLITE_ROW)
            meta[ColumnText(st.get(), 0)] = ColumnText(st.get(), 1);
        if (rc != SQLITE_DONE) return FileFailure(path, in, rc, limits);
    }
    // A cell too big for a tile is not read at all (NULL, then skipped); a
    // place that is no whole number is not rounded into another one.
    StatementPtr tiles = PrepareStatement(
        in.file.db,
        "SELECT zoom_level, tile_column, tile_row, typeof(zoom_level) = 'integer' AND "
        "typeof(tile_column) = 'integer' AND typeof(tile_row) = 'integer', CASE WHEN "
        "typeof(tile_data) = 'blob' AND length(tile_data) <= ?1 THEN tile_data END FROM tiles");
    StatementPtr count =
        PrepareStatement(in.file.db, "SELECT COUNT(*) FROM (SELECT 1 FROM tiles LIMIT ?1)");
    if (!tiles || !count) return unprepared();
    sqlite3_bind_int64(tiles.get(), 1, kMaxTileBytes);
    // One more than the limit is enough to know there are too many: with a limit of 1000 the count
    // stops at 1001, however long the table or view is.
    sqlite3_bind_int64(count.get(), 1, limits.max_tiles + 1);
    if (const int rc = in.Step(count.get()); rc != SQLITE_ROW) {
        return FileFailure(path, in, rc, limits);
    }
    const int64_t total = sqlite3_column_int64(count.get(), 0);
    if (total > limits.max_tiles) return TooManyTiles(path, limits);
    std::optional<TileFormat> format;
    // Without a format in the metadata, format stays empty and the first stored tile decides it at
    // the end.
    if (auto it = meta.find("format"); it != meta.end() && !it->second.empty()) {
        format = ParseTileFormat(it->second);
        if (!format) {
            return ImportFailure{path + " holds " + PlainText(it->second, 20) +
                                 " tiles; only PNG and JPEG tiles can be shown on the map."};
        }
    }
    TileSource source;
    source.name = PlainText(meta["name"], kMaxNameLength);
    if (source.name.empty())
        source.name = PlainText(fs::path(path).stem().string(), kMaxNameLength);
    if (source.name.empty()) source.name = "Imported map";
    source.attribution = PlainText(meta["attribution"], kMaxAttributionLength);
    MbtilesImport result;
    result.name = source.name;
    MapSources sources(store);
    // A source of this name that was itself imported will be replaced at the end; any other is
    // refused here, before a tile is copied.
    if (std::optional<TileSource> existing = sources.Find(source.name);
        existing && (!existing->Imported() || existing->id == kBuiltInSource)) {
        return ImportFailure{"A map source named \"" + source.name +
                             "\" exists already and was not imported from a file."};
    }
    if (auto why = CheckTileSource(source)) return ImportFailure{path + ": " + *why};

    sqlite3* db = store.Connection();
    if (!EnsureMapSourceTables(db)) return StoreFailure(store, path, sqlite3_errmsg(db));
    // Must run before this import adds its own mark, because the sweep takes marks with this
    // process's id for leftovers and would remove the new source.
    SweepImports(store);
    const int64_t nonce = std::chrono::steady_clock::now().time_since_epoch().count();
    StoreWriter writer(db);
    {
        // The hidden source and its mark come together, or not at all.
        writer.Begin();
        StatementPtr add = PrepareStatement(
            db,
            "INSERT INTO map_sources(name, url, servers, format, min_zoom, max_zoom, "
            "attribution) VALUES(?1, '', '', 'png', ?2, ?3, '') RETURNING id");
        if (!writer.Check(add != nullptr)) return StoreFailure(store, path, writer.why());
        BindText(add.get(), 1, HiddenName(nonce));
        sqlite3_bind_int(add.get(), 2, kSourceMinZoom);
        sqlite3_bind_int(add.get(), 3, kSourceMaxZoom);
        if (writer.Check(sqlite3_step(add.get()) == SQLITE_ROW)) {
            result.source = sqlite3_column_int64(add.get(), 0);
        }
        // Stepped only as far as its row, the insert is still unfinished, and SQLite refuses to
        // commit while a writing statement is. So it is finalized first.
        add.reset();
        writer.Run("INSERT INTO map_source_imports(source, pid) VALUES(?1, ?2)",
                   {result.source, getpid()});
        if (!writer.Commit()) return StoreFailure(store, path, writer.why());
    }
    // Nothing of the hidden source stays after a failure.
    auto fail = [&](ImportFailure failure) {
        // The rollback comes first; otherwise the deletes of Discard would join the open
        // transaction and be undone with it.
        writer.Rollback();
        Discard(store, result.source);
        return failure;
    };

    // Kept like a downloaded offline area, so the cache limit leaves the tiles
    // alone; each place is kept before its tile is stored, since the trimmer
    // on its thread may sweep while the import goes on.
    const int64_t area = OfflineAreas(store).Add(
        result.source, "Imported from " + fs::path(path).filename().string(), {});
    StatementPtr insert = PrepareStatement(
        db,
        "INSERT OR REPLACE INTO source_tiles(source, x, y, z, data) VALUES(?1, ?2, ?3, ?4, ?5)");
    StatementPtr keep = PrepareStatement(db,
                                         "INSERT OR IGNORE INTO offline_area_tiles(source, z, x, "
                                         "y, area) VALUES(?1, ?2, ?3, ?4, ?5)");
    if (!writer.Check(area >= 0 && insert && keep)) {
        return fail(StoreFailure(store, path, writer.why()));
    }
    std::optional<TileFormat> first_format;
    int64_t done = 0;
    // The range starts inside out, so the first stored tile sets both ends.
    int min_zoom = kSourceMaxZoom, max_zoom = kSourceMinZoom;
    int rc;
    while ((rc = in.Step(tiles.get())) == SQLITE_ROW) {
        // Counted again because the rows read need not match the earlier count. Skipped rows count
        // too, which keeps done comparable with total.
        if (++done > limits.max_tiles) return fail(TooManyTiles(path, limits));
        writer.Begin();
        const int64_t z = sqlite3_column_int64(tiles.get(), 0);
        const int64_t x = sqlite3_column_int64(tiles.get(), 1);
        const int64_t row = sqlite3_column_int64(tiles.get(), 2);
        const bool whole = sqlite3_column_int(tiles.get(), 3) != 0;
        const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(tiles.get(), 4));
        const std::span<const uint8_t> bytes(
            data, data != nullptr ? static_cast<size_t>(sqlite3_column_bytes(tiles.get(), 4)) : 0);
        // The zoom is tested before the shifts, since a shift by a negative or very large number
        // is undefined. At zoom 3, columns and rows 0 to 7 pass.
        const bool placed = whole && z >= kSourceMinZoom && z <= kSourceMaxZoom && x >= 0 &&
                            row >= 0 && x < (int64_t{1} << z) && row < (int64_t{1} << z);
        const std::optional<TileFormat> tile_format = MapTileFormat(bytes);
        // A row that is both misplaced and of an unknown format counts once, as misplaced.
        if (!placed) {
            ++result.misplaced;
        } else if (!tile_format) {
            ++result.skipped;
        } else {
            const TileAddress t{static_cast<int32_t>(x), FlipRow(row, static_cast<int>(z)),
                                static_cast<int32_t>(z)};
            // The two statements number their parameters differently: keep takes z, x, y and
            // insert takes x, y, z.
            sqlite3_bind_int64(keep.get(), 1, result.source);
            sqlite3_bind_int(keep.get(), 2, t.z);
            sqlite3_bind_int(keep.get(), 3, t.x);
            sqlite3_bind_int(keep.get(), 4, t.y);
            sqlite3_bind_int64(keep.get(), 5, area);
            sqlite3_bind_int64(insert.get(), 1, result.source);
            sqlite3_bind_int(insert.get(), 2, t.x);
            sqlite3_bind_int(insert.get(), 3, t.y);
            sqlite3_bind_int(insert.get(), 4, t.z);
            // The bytes still belong to the row of the tiles statement and last until its next
            // step, so the insert has to run within this pass.
            sqlite3_bind_blob64(insert.get(), 5, bytes.data(), bytes.size(), SQLITE_STATIC);
            if (!writer.Step(keep.get()) || !writer.Step(insert.get())) {
                return fail(StoreFailure(store, path, writer.why()));
            }
            if (!first_format) first_format = tile_format;
            min_zoom = std::min(min_zoom, t.z);
            max_zoom = std::max(max_zoom, t.z);
            ++result.stored;
        }
        // For 2500 rows this commits after 1000 and 2000; the commit after the loop takes the last
        // 500.
        if (done % kTilesPerTransaction == 0) {
            if (!writer.Commit()) return fail(StoreFailure(store, path, writer.why()));
            const bool stop = options.stop != nullptr && options.stop->load();
            if (stop || (options.progress && !options.progress(done, total))) {
                return fail(Stopped(path));
            }
        }
    }
    // Anything but SQLITE_DONE means the reading broke off, so the tiles copied so far are
    // discarded too instead of being shown as a whole map.
    if (rc != SQLITE_DONE) return fail(FileFailure(path, in, rc, limits));
    if (!writer.Commit()) return fail(StoreFailure(store, path, writer.why()));
    if (options.progress) options.progress(done, total);

    // The hidden source takes the old one's place in one transaction; the
    // old one is hidden and marked, then removed like a killed import's.
    std::optional<int64_t> old;
    writer.Begin();
    // Looked up again, since the sources may have changed while the tiles were copied. The old
    // source must give up its name before the new one takes it, or the UNIQUE constraint would
    // fail the update.
    if (std::optional<TileSource> existing = sources.Find(source.name)) {
        old = existing->id;
        StatementPtr hide = PrepareStatement(db, "UPDATE map_sources SET name = ?2 WHERE id = ?1");
        if (writer.Check(hide != nullptr)) {
            sqlite3_bind_int64(hide.get(), 1, *old);
            BindText(hide.get(), 2, HiddenName(nonce + 1));
            writer.Step(hide.get());
        }
        writer.Run("INSERT OR REPLACE INTO map_source_imports(source, pid) VALUES(?1, ?2)",
                   {*old, getpid()});
    }
    StatementPtr show = PrepareStatement(
        db,
        "UPDATE map_sources SET name = ?2, format = ?3, min_zoom = ?4, max_zoom = ?5, "
        "attribution = ?6 WHERE id = ?1");
    if (writer.Check(show != nullptr)) {
        sqlite3_bind_int64(show.get(), 1, result.source);
        BindText(show.get(), 2, source.name);
        // The file's own format comes first, then that of the first stored tile, then PNG for an
        // import that stored none.
        BindText(show.get(), 3,
                 TileFormatName(format.value_or(first_format.value_or(TileFormat::kPng))));
        // With no tile stored the range is still inside out, so the widest range is written
        // instead.
        sqlite3_bind_int(show.get(), 4, result.stored > 0 ? min_zoom : kSourceMinZoom);
        sqlite3_bind_int(show.get(), 5, result.stored > 0 ? max_zoom : kSourceMaxZoom);
        BindText(show.get(), 6, source.attribution);
        writer.Step(show.get());
    }
    // In the same transaction as the name, so List goes from the old source to the new one without
    // a moment that shows both or neither.
    writer.Run("DELETE FROM map_source_imports WHERE source = ?1", {result.source});
    if (!writer.Commit()) return fail(StoreFailure(store, path, writer.why()));
    // After the commit, so readers do not wait on the swap for a large delete. If the process dies
    // here, the mark on the old source lets the next import sweep it.
    if (old) Discard(store, *old);
    if (result.stored == 0) OfflineAreas(store).Remove(area);
    return result;
}

std::vector<TileAddress> CachedPlaces(SettingsStore& store, int64_t source, const GeoBounds& bounds,
                                      int from_zoom, int to_zoom) {
    std::vector<TileAddress> places;
    // The range is cut to the supported zoom levels; when from_zoom lies above to_zoom the loop
    // does not run and the result is empty.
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
        // In the order of parameters ?2 to ?6, the source being ?1.
        const int32_t values[] = {z, box.x0, box.x1, box.y0, box.y1};
        for (int i = 0; i < 5; ++i) sqlite3_bind_int(st.get(), i + 2, values[i]);
        while (sqlite3_step(st.get()) == SQLITE_ROW) {
            places.push_back({sqlite3_column_int(st.get(), 0), sqlite3_column_int(st.get(), 1), z});
        }
    }
    return places;
}

namespace {

// The metadata bounds of an export: the area asked for, cut to the tiles of
// the highest zoom written.
GeoBounds ExportBounds(std::span<const TileAddress> written, const std::optional<GeoBounds>& area) {
    int top = 0;
    for (const TileAddress& t : written) top = std::max(top, t.z);
    // Starts inside out, so the first tile replaces all four edges. The caller makes sure there is
    // at least one tile.
    GeoBounds extent{90, 180, -90, -180};
    for (const TileAddress& t : written) {
        // Tiles of the highest zoom follow the area most closely: one at zoom 2 is 90 degrees
        // wide, one at zoom 8 about 1.4.
        if (t.z != top) continue;
        const GeoBounds b = TileGeoBounds(t);
        extent = {std::min(extent.south, b.south), std::min(extent.west, b.west),
                  std::max(extent.north, b.north), std::max(extent.east, b.east)};
    }
    if (!area) return extent;
    const GeoBounds cut{std::max(extent.south, area->south), std::max(extent.west, area->west),
                        std::min(extent.north, area->north), std::min(extent.east, area->east)};
    // An area beside the tiles (places given apart from it): their extent.
    return cut.south < cut.north && cut.west < cut.east ? cut : extent;
}

// Removes a partial output and the journal SQLite keeps beside it.
void RemovePartial(const std::string& partial) {
    std::error_code ec;
    fs::remove(partial, ec);
    fs::remove(partial + "-journal", ec);
}

}  // namespace

std::variant<int64_t, std::string> ExportMbtiles(SettingsStore& store, int64_t source,
                                                 std::span<const TileAddress> places,
                                                 const std::string& out,
                                                 const std::optional<GeoBounds>& area) {
    MapSources sources(store);
    const std::optional<TileSource> from = sources.FindId(source);
    if (!from) return std::string("The map source is not known.");
    std::error_code ec;
    if (fs::exists(out, ec) && !fs::is_regular_file(out, ec)) return out + " is not a file.";
    if (IsSameFile(out, StoreFile(store))) return out + " is the station's own settings file.";
    // Beside the output, hence in the same directory, so the rename at the end can replace the old
    // file in one step.
    const std::string partial = out + ".part";
    // Leftovers of an earlier export would make CREATE TABLE fail, and SQLite could apply an old
    // journal to the new file.
    RemovePartial(partial);
    std::vector<TileAddress> written;
    std::string why;  // the first error, before anything else replaces it
    {
        // This block closes the database before the file is renamed or removed below.
        Database file;
        auto check = [&](bool ok) {
            if (!ok && why.empty())
                why = file.db != nullptr ? sqlite3_errmsg(file.db) : "out of memory";
            return why.empty();
        };
        check(sqlite3_open_v2(partial.c_str(), &file.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr) == SQLITE_OK);
        for (const char* sql :
             {"CREATE TABLE metadata(name TEXT, value TEXT)",
              "CREATE TABLE tiles(zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, "
              "tile_data BLOB)",
              "CREATE UNIQUE INDEX tile_index ON tiles(zoom_level, tile_column, tile_row)",
              "BEGIN"}) {
            // BEGIN is last in the list, so all tiles and metadata go into one transaction rather
            // than one for each insert.
            if (why.empty()) check(Exec(file.db, sql));
        }
        StatementPtr insert =
            PrepareStatement(file.db, "INSERT OR REPLACE INTO tiles VALUES(?1, ?2, ?3, ?4)");
        check(insert != nullptr);
        TileCache builtin(store);
        int min_zoom = kSourceMaxZoom, max_zoom = kSourceMinZoom;
        for (const TileAddress& t : places) {
            if (!why.empty()) break;
            std::vector<uint8_t> bytes;
            if (source == kBuiltInSource) {
                const int64_t row = builtin.FindTile(TileLayer::kSatellite, t);
                if (row >= 0) bytes = builtin.ReadTile(TileLayer::kSatellite, row);
            } else {
                const int64_t row = sources.FindTile(source, t);
                if (row >= 0) bytes = sources.ReadTile(row);
            }
            // A tile that left the cache after the places were listed is passed over. Up to zoom
            // 30 the flipped row fits in 32 bits.
            if (bytes.empty() || t.z < 0 || t.z > 30) continue;
            sqlite3_bind_int(insert.get(), 1, t.z);
            sqlite3_bind_int(insert.get(), 2, t.x);
            sqlite3_bind_int(insert.get(), 3, FlipRow(t.y, t.z));
            sqlite3_bind_blob64(insert.get(), 4, bytes.data(), bytes.size(), SQLITE_STATIC);
            check(sqlite3_step(insert.get()) == SQLITE_DONE);
            sqlite3_reset(insert.get());
            min_zoom = std::min(min_zoom, t.z);
            max_zoom = std::max(max_zoom, t.z);
            written.push_back(t);
        }
        // The metadata comes after the tiles because bounds and zoom range depend on what was
        // really written. With no tiles nothing is committed, and the partial file is removed
        // below.
        if (why.empty() && !written.empty()) {
            const GeoBounds b = ExportBounds(written, area);
            StatementPtr meta = PrepareStatement(file.db, "INSERT INTO metadata VALUES(?1, ?2)");
            check(meta != nullptr);
            // MBTiles gives bounds as west, south, east, north, unlike GeoBounds, which begins
            // with south.
            const std::pair<std::string, std::string> rows[] = {
                {"name", source == kBuiltInSource ? fs::path(out).stem().string() : from->name},
                {"format", TileFormatName(from->format)},
                {"bounds", Number(b.west) + "," + Number(b.south) + "," + Number(b.east) + "," +
                               Number(b.north)},
                {"minzoom", std::to_string(min_zoom)},
                {"maxzoom", std::to_string(max_zoom)},
                {"type", "baselayer"},
                {"version", "1.0"},
                {"attribution", from->attribution},
            };
            for (const auto& [name, value] : rows) {
                if (!why.empty()) break;
                if (name == "attribution" && value.empty()) continue;
                BindText(meta.get(), 1, name);
                BindText(meta.get(), 2, value);
                check(sqlite3_step(meta.get()) == SQLITE_DONE);
                sqlite3_reset(meta.get());
            }
            check(Exec(file.db, "COMMIT"));
        }
    }
    if (!why.empty() || written.empty()) {
        RemovePartial(partial);
        if (why.empty()) {
            return "No cached tiles of \"" + from->name + "\" lie there; nothing was written.";
        }
        return out + " cannot be written: " + why;
    }
    // Until this point an existing output file is untouched, so a failed export leaves it as it
    // was.
    fs::rename(partial, out, ec);
    if (ec) {
        RemovePartial(partial);
        return out + " cannot be written: " + ec.message();
    }
    return static_cast<int64_t>(written.size());
}

}  // namespace sky
