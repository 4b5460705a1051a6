/*
 * Keeps the added map sources, their tile images and the times tiles were last shown in the
 * settings database. Sources are rows of map_sources; tiles, shown marks and offline areas refer
 * to them by id. The built-in source has no such row: it is put together in code and its tiles lie
 * in gmap_sat and gmap_tiles, so lookup, totals and deletion treat it apart. A source listed in
 * map_source_imports stays out of List, yet Find and FindId still give it. Reading a tile takes
 * two calls, FindTile for the row id and ReadTile for its bytes.
 */
#include "store/map_sources.h"

#include <sqlite3.h>

#include <chrono>

#include "store/sql_statement.h"

namespace sky {
namespace {

// map_source_imports must stay last: EnsureMapSourceTables takes its presence as proof that the
// tables before it exist. AUTOINCREMENT keeps the id of a deleted source from being given out
// again, so rows left under it cannot turn up under a new source.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS map_sources(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT "
    "UNIQUE NOT NULL, url TEXT, servers TEXT, format TEXT, min_zoom INTEGER, max_zoom INTEGER, "
    "attribution TEXT)",
    "CREATE TABLE IF NOT EXISTS source_tiles(id INTEGER PRIMARY KEY AUTOINCREMENT, source "
    "INTEGER NOT NULL, x INTEGER, y INTEGER, z INTEGER, data BLOB, UNIQUE(source, z, x, y))",
    "CREATE TABLE IF NOT EXISTS tile_shown(source INTEGER, z INTEGER, x INTEGER, y INTEGER, "
    "shown INTEGER, PRIMARY KEY(source, z, x, y)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS idx_tile_shown_when ON tile_shown(shown)",
    "CREATE TABLE IF NOT EXISTS offline_areas(id INTEGER PRIMARY KEY AUTOINCREMENT, source "
    "INTEGER, name TEXT, created INTEGER)",
    "CREATE TABLE IF NOT EXISTS offline_area_tiles(source INTEGER, z INTEGER, x INTEGER, y "
    "INTEGER, area INTEGER, PRIMARY KEY(source, z, x, y, area)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS idx_offline_area_tiles_area ON offline_area_tiles(area)",
    // Sources an import is filling or replacing (not yet or no longer
    // shown), with the importing process.
    "CREATE TABLE IF NOT EXISTS map_source_imports(source INTEGER PRIMARY KEY, pid INTEGER)",
};

// SourceFrom reads these columns by position, so a change of order here needs the same change
// there.
constexpr const char* kSourceColumns =
    "SELECT id, name, url, servers, format, min_zoom, max_zoom, attribution FROM map_sources";

TileSource SourceFrom(sqlite3_stmt* st) {
    TileSource s;
    s.id = sqlite3_column_int64(st, 0);
    s.name = ColumnText(st, 1);
    s.url_template = ColumnText(st, 2);
    s.servers = ColumnText(st, 3);
    // A format text that ParseTileFormat does not know reads as PNG, so the source still loads.
    s.format = ParseTileFormat(ColumnText(st, 4)).value_or(TileFormat::kPng);
    s.min_zoom = sqlite3_column_int(st, 5);
    s.max_zoom = sqlite3_column_int(st, 6);
    s.attribution = ColumnText(st, 7);
    return s;
}

TileSource BuiltIn() {
    TileSource s;
    s.id = kBuiltInSource;
    s.name = kBuiltInSourceName;
    s.format = TileFormat::kJpeg;
    return s;
}

}  // namespace

// The probe is prepared but not stepped: SQLite looks up table names while preparing, so a null
// statement already tells that the table is absent.
bool EnsureMapSourceTables(sqlite3* db) {
    if (db == nullptr) return false;
    // Already there: nothing to write (a read-only store passes too).
    StatementPtr probe = PrepareStatement(db, "SELECT 1 FROM map_source_imports LIMIT 0");
    if (probe) return true;
    for (const char* sql : kSchema) {
        // The first failure ends the loop before the last table is made, so the next call's probe
        // fails and the list is tried again; IF NOT EXISTS passes over what is there.
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    }
    return true;
}

int64_t WallSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

MapSources::MapSources(SettingsStore& store, Clock clock)
    : store_(store), clock_(std::move(clock)) {}

std::vector<TileSource> MapSources::List() {
    std::vector<TileSource> sources;
    sqlite3* db = store_.Connection();
    if (!EnsureMapSourceTables(db)) return sources;
    // NOT IN would drop every row if the subquery gave a NULL; source is that table's INTEGER
    // PRIMARY KEY, which cannot be NULL.
    StatementPtr st = PrepareStatement(
        db, std::string(kSourceColumns) +
                " WHERE id NOT IN (SELECT source FROM map_source_imports) ORDER BY name");
    while (st && sqlite3_step(st.get()) == SQLITE_ROW) sources.push_back(SourceFrom(st.get()));
    return sources;
}

std::optional<TileSource> MapSources::Find(std::string_view name) {
    // Answered before the database is touched, so the built-in source is found with the store
    // closed too.
    if (name == kBuiltInSourceName) return BuiltIn();
    sqlite3* db = store_.Connection();
    if (!EnsureMapSourceTables(db)) return std::nullopt;
    StatementPtr st = PrepareStatement(db, std::string(kSourceColumns) + " WHERE name = ?1");
    if (!st) return std::nullopt;
    BindText(st.get(), 1, name);
    if (sqlite3_step(st.get()) != SQLITE_ROW) return std::nullopt;
    return SourceFrom(st.get());
}

std::optional<TileSource> MapSources::FindId(int64_t id) {
    if (id == kBuiltInSource) return BuiltIn();
    sqlite3* db = store_.Connection();
    if (!EnsureMapSourceTables(db)) return std::nullopt;
    StatementPtr st = PrepareStatement(db, std::string(kSourceColumns) + " WHERE id = ?1");
    if (!st) return std::nullopt;
    sqlite3_bind_int64(st.get(), 1, id);
    if (sqlite3_step(st.get()) != SQLITE_ROW) return std::nullopt;
    return SourceFrom(st.get());
}

std::variant<int64_t, std::string> MapSources::Add(const TileSource& source) {
    if (auto why = CheckTileSource(source)) return *why;
    sqlite3* db = store_.Connection();
    if (store_.ReadOnly() || !EnsureMapSourceTables(db)) {
        return std::string("The settings file cannot be written, so no source can be added.");
    }
    // This gives a readable message for a taken name; the UNIQUE constraint still refuses a source
    // that another thread adds after this look.
    if (Find(source.name)) return "A map source named \"" + source.name + "\" exists already.";
    StatementPtr st = PrepareStatement(
        db,
        "INSERT INTO map_sources(name, url, servers, format, min_zoom, max_zoom, attribution) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (!st) return std::string(sqlite3_errmsg(db));
    BindText(st.get(), 1, source.name);
    BindText(st.get(), 2, source.url_template);
    BindText(st.get(), 3, source.servers);
    BindText(st.get(), 4, TileFormatName(source.format));
    sqlite3_bind_int(st.get(), 5, source.min_zoom);
    sqlite3_bind_int(st.get(), 6, source.max_zoom);
    BindText(st.get(), 7, source.attribution);
    if (sqlite3_step(st.get()) != SQLITE_DONE) return std::string(sqlite3_errmsg(db));
    return static_cast<int64_t>(sqlite3_last_insert_rowid(db));
}

// The source's own row goes last, so a removal cut short leaves a source that can be found and
// removed again. The result is that of this last delete; offline_source_queue is not among the
// tables created here, and a failure there does not count.
bool MapSources::Remove(int64_t id) {
    if (id == kBuiltInSource) return false;
    sqlite3* db = store_.Connection();
    if (!EnsureMapSourceTables(db)) return false;
    DeleteTiles(id, std::nullopt);
    RunWithNumbers(db, "DELETE FROM offline_areas WHERE source = ?1", {id});
    RunWithNumbers(db, "DELETE FROM offline_area_tiles WHERE source = ?1", {id});
    // Its queued offline download, if it ever had one.
    RunWithNumbers(db, "DELETE FROM offline_source_queue WHERE source = ?1", {id});
    return RunWithNumbers(db, "DELETE FROM map_sources WHERE id = ?1", {id});
}

int64_t MapSources::FindTile(int64_t source, TileAddress t) {
    StatementPtr st = PrepareStatement(
        store_.Connection(),
        "SELECT id FROM source_tiles WHERE source = ?1 AND z = ?2 AND x = ?3 AND y = ?4");
    if (!st) return -1;
    sqlite3_bind_int64(st.get(), 1, source);
    sqlite3_bind_int(st.get(), 2, t.z);
    sqlite3_bind_int(st.get(), 3, t.x);
    sqlite3_bind_int(st.get(), 4, t.y);
    return sqlite3_step(st.get()) == SQLITE_ROW ? sqlite3_column_int64(st.get(), 0) : -1;
}

std::vector<uint8_t> MapSources::ReadTile(int64_t row) {
    std::vector<uint8_t> image;
    StatementPtr st =
        PrepareStatement(store_.Connection(), "SELECT data FROM source_tiles WHERE id = ?1");
    if (!st) return image;
    sqlite3_bind_int64(st.get(), 1, row);
    if (sqlite3_step(st.get()) != SQLITE_ROW) return image;
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(st.get(), 0));
    // The pointer belongs to the statement and dies with it, so the bytes are copied out. A
    // zero-length blob gives a null pointer and length 0, which makes an empty range.
    image.assign(bytes, bytes + sqlite3_column_bytes(st.get(), 0));
    return image;
}

// Empty images are refused, since ReadTile gives an empty vector for a row that is gone. A
// replaced tile is deleted and inserted anew, so it gets a new id, and a row id from an earlier
// FindTile no longer leads to it.
bool MapSources::StoreTile(int64_t source, TileAddress t, std::span<const uint8_t> image) {
    sqlite3* db = store_.Connection();
    if (image.empty() || !EnsureMapSourceTables(db)) return false;
    StatementPtr st = PrepareStatement(
        db,
        "INSERT OR REPLACE INTO source_tiles(source, x, y, z, data) VALUES(?1, ?2, ?3, ?4, ?5)");
    if (!st) return false;
    sqlite3_bind_int64(st.get(), 1, source);
    sqlite3_bind_int(st.get(), 2, t.x);
    sqlite3_bind_int(st.get(), 3, t.y);
    sqlite3_bind_int(st.get(), 4, t.z);
    // SQLITE_STATIC makes SQLite use the caller's bytes without a copy; they must last until the
    // step below has run.
    sqlite3_bind_blob64(st.get(), 5, image.data(), image.size(), SQLITE_STATIC);
    return sqlite3_step(st.get()) == SQLITE_DONE;
}

void MapSources::MarkShown(int64_t source, std::span<const TileAddress> tiles) {
    sqlite3* db = store_.Connection();
    if (tiles.empty() || store_.ReadOnly() || !EnsureMapSourceTables(db)) return;
    // One statement: one small write per redraw that brought new tiles.
    std::string sql = "INSERT OR REPLACE INTO tile_shown(source, z, x, y, shown) VALUES";
    // Two tiles give VALUES(?,?,?,?,?),(?,?,?,?,?), whose parameters SQLite numbers 1 to 10 from
    // left to right; the loop below binds them in that order.
    for (size_t i = 0; i < tiles.size(); ++i) sql += i == 0 ? "(?,?,?,?,?)" : ",(?,?,?,?,?)";
    StatementPtr st = PrepareStatement(db, sql);
    if (!st) return;
    const int64_t now = clock_();
    int index = 0;
    for (const TileAddress& t : tiles) {
        sqlite3_bind_int64(st.get(), ++index, source);
        sqlite3_bind_int(st.get(), ++index, t.z);
        sqlite3_bind_int(st.get(), ++index, t.x);
        sqlite3_bind_int(st.get(), ++index, t.y);
        sqlite3_bind_int64(st.get(), ++index, now);
    }
    sqlite3_step(st.get());
}

std::vector<CacheUsage> MapSources::Usage() {
    std::vector<CacheUsage> usage;
    sqlite3* db = store_.Connection();
    if (db == nullptr) return usage;
    EnsureMapSourceTables(db);
    // The inner UNION ALL joins both built-in tables before grouping, so each of their zoom levels
    // gives one row, under source 0. TOTAL returns a float, and 0.0 rather than NULL where there
    // is nothing to add, hence the read as a double.
    StatementPtr st = PrepareStatement(
        db,
        "SELECT 0, z, COUNT(*), TOTAL(LENGTH(jpgdata)) FROM (SELECT z, jpgdata FROM gmap_sat "
        "UNION ALL SELECT z, jpgdata FROM gmap_tiles) GROUP BY z "
        "UNION ALL SELECT source, z, COUNT(*), TOTAL(LENGTH(data)) FROM source_tiles "
        "GROUP BY source, z ORDER BY 1, 2");
    while (st && sqlite3_step(st.get()) == SQLITE_ROW) {
        usage.push_back({sqlite3_column_int64(st.get(), 0), sqlite3_column_int(st.get(), 1),
                         sqlite3_column_int64(st.get(), 2),
                         static_cast<int64_t>(sqlite3_column_double(st.get(), 3))});
    }
    return usage;
}

int64_t MapSources::TotalBytes() {
    sqlite3* db = store_.Connection();
    if (db == nullptr) return 0;
    EnsureMapSourceTables(db);
    StatementPtr st = PrepareStatement(
        db,
        "SELECT (SELECT TOTAL(LENGTH(jpgdata)) FROM gmap_sat) + (SELECT TOTAL(LENGTH(jpgdata)) "
        "FROM gmap_tiles) + (SELECT TOTAL(LENGTH(data)) FROM source_tiles)");
    if (!st || sqlite3_step(st.get()) != SQLITE_ROW) return 0;
    return static_cast<int64_t>(sqlite3_column_double(st.get(), 0));
}

void MapSources::DeleteTiles(int64_t source, std::optional<int> zoom) {
    sqlite3* db = store_.Connection();
    if (!EnsureMapSourceTables(db)) return;
    const int64_t z = zoom.value_or(-1);
    // z = -1 stands for every level.
    if (source == kBuiltInSource) {
        RunWithNumbers(db, "DELETE FROM gmap_sat WHERE ?1 < 0 OR z = ?1", {z});
        RunWithNumbers(db, "DELETE FROM gmap_tiles WHERE ?1 < 0 OR z = ?1", {z});
    } else {
        // With source 3 and zoom 12 the tiles of level 12 go. Without a zoom ?2 is -1, so ?2 < 0
        // holds for every row and the whole source is emptied.
        RunWithNumbers(db, "DELETE FROM source_tiles WHERE source = ?1 AND (?2 < 0 OR z = ?2)", {source, z});
    }
    RunWithNumbers(db, "DELETE FROM tile_shown WHERE source = ?1 AND (?2 < 0 OR z = ?2)", {source, z});
}

}  // namespace sky
