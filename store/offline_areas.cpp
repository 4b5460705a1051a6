/*
 * Stores named sets of tile places in the settings database: one row for the area and one row per
 * place, tied to it by the area's id. Adding writes the area row first, because the place rows
 * need its id; listing, reading and removing find the rows again through that id. Nothing is kept
 * in memory between calls, so each call reads the database afresh.
 */
#include "store/offline_areas.h"

#include <sqlite3.h>

#include <algorithm>

#include "store/sql_statement.h"

namespace sky {
namespace {

// A full insert binds 150 * 5 = 750 parameters, under the 999 that older SQLite builds allow by
// default.
constexpr size_t kRowsPerInsert = 150;  // 5 parameters a row

}  // namespace

int64_t OfflineAreas::Add(int64_t source, const std::string& name,
                          std::span<const TileAddress> places) {
    sqlite3* db = store_.Connection();
    if (store_.ReadOnly() || !EnsureMapSourceTables(db)) return -1;
    StatementPtr add =
        PrepareStatement(db, "INSERT INTO offline_areas(source, name, created) VALUES(?1, ?2, ?3)");
    if (!add) return -1;
    sqlite3_bind_int64(add.get(), 1, source);
    sqlite3_bind_text(add.get(), 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(add.get(), 3, WallSeconds());
    if (sqlite3_step(add.get()) != SQLITE_DONE) return -1;
    // Read before the place inserts, since a later insert on this connection can change the value.
    const int64_t area = sqlite3_last_insert_rowid(db);
    while (!places.empty()) {
        // 400 places go in as statements of 150, 150 and 100 rows; an empty span runs none and
        // leaves an area without places.
        const size_t rows = std::min(places.size(), kRowsPerInsert);
        std::string sql = "INSERT OR IGNORE INTO offline_area_tiles(source, z, x, y, area) VALUES";
        for (size_t i = 0; i < rows; ++i) sql += i == 0 ? "(?,?,?,?,?)" : ",(?,?,?,?,?)";
        StatementPtr st = PrepareStatement(db, sql);
        if (!st) break;
        int index = 0;
        for (const TileAddress& t : places.first(rows)) {
            sqlite3_bind_int64(st.get(), ++index, source);
            sqlite3_bind_int(st.get(), ++index, t.z);
            sqlite3_bind_int(st.get(), ++index, t.x);
            sqlite3_bind_int(st.get(), ++index, t.y);
            sqlite3_bind_int64(st.get(), ++index, area);
        }
        if (sqlite3_step(st.get()) != SQLITE_DONE) break;
        places = places.subspan(rows);
    }
    return area;
}

std::vector<OfflineArea> OfflineAreas::List() {
    std::vector<OfflineArea> areas;
    sqlite3* db = store_.Connection();
    if (!EnsureMapSourceTables(db)) return areas;
    // The place count comes from the stored rows, so places that OR IGNORE dropped in Add are not
    // in it.
    StatementPtr st = PrepareStatement(
        db,
        "SELECT a.id, a.source, a.name, a.created, (SELECT COUNT(*) FROM offline_area_tiles t "
        "WHERE t.area = a.id) FROM offline_areas a WHERE a.source NOT IN (SELECT source FROM "
        "map_source_imports) ORDER BY a.id DESC");
    while (st && sqlite3_step(st.get()) == SQLITE_ROW) {
        OfflineArea a;
        a.id = sqlite3_column_int64(st.get(), 0);
        a.source = sqlite3_column_int64(st.get(), 1);
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 2));
        // A NULL name comes back as a null pointer, from which a std::string must not be built.
        a.name = name != nullptr ? name : "";
        a.created = sqlite3_column_int64(st.get(), 3);
        a.places = sqlite3_column_int64(st.get(), 4);
        areas.push_back(std::move(a));
    }
    return areas;
}

std::vector<TileAddress> OfflineAreas::Places(int64_t area) {
    std::vector<TileAddress> places;
    // Sorted by zoom first, so low zoom levels lead whatever order Add was given.
    StatementPtr st =
        PrepareStatement(store_.Connection(),
                         "SELECT x, y, z FROM offline_area_tiles WHERE area = ?1 ORDER BY z, x, y");
    if (!st) return places;
    sqlite3_bind_int64(st.get(), 1, area);
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        places.push_back({sqlite3_column_int(st.get(), 0), sqlite3_column_int(st.get(), 1),
                          sqlite3_column_int(st.get(), 2)});
    }
    return places;
}

void OfflineAreas::Remove(int64_t area) {
    sqlite3* db = store_.Connection();
    // The places go first: if that statement cannot be prepared, the area row stays and List still
    // shows the area.
    for (const char* sql : {"DELETE FROM offline_area_tiles WHERE area = ?1",
                            "DELETE FROM offline_areas WHERE id = ?1"}) {
        StatementPtr st = PrepareStatement(db, sql);
        if (!st) return;
        sqlite3_bind_int64(st.get(), 1, area);
        sqlite3_step(st.get());
    }
}

}  // namespace sky
