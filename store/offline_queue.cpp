/*
 * Keeps a lasting queue of tiles, each with a count of tries, in the settings database. The
 * built-in source has a table of its own with a layer per row, while all added sources share a
 * second table and are told apart by source id. The object's source decides which table every call
 * works on. Adding creates the table when needed; loading gives the rows with the ids that
 * removing and setting the tries then take.
 */
#include "store/offline_queue.h"

#include <algorithm>
#include <string>

#include "store/sql_statement.h"

namespace sky {
namespace {

// AUTOINCREMENT never gives an id out twice, so ordering by id is the order of adding, and an id
// still held after its row was removed cannot hit a newer tile. The UNIQUE key is what makes OR
// IGNORE pass over a tile already queued, which keeps its id and tries.
constexpr const char* kCreateSourceTable =
    "CREATE TABLE IF NOT EXISTS offline_source_queue(id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "source INTEGER, x INTEGER, y INTEGER, z INTEGER, tries INTEGER DEFAULT 0, "
    "UNIQUE(source, z, x, y))";
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS offline_queue(id INTEGER PRIMARY KEY AUTOINCREMENT, layer "
    "INTEGER, x INTEGER, y INTEGER, z INTEGER, tries INTEGER DEFAULT 0, UNIQUE(layer, z, x, y))";
// Rows per insert: one statement commits a whole chunk without an explicit
// transaction (4 parameters a row, well under the engine's limit).
constexpr size_t kRowsPerInsert = 200;

// The layer column holds the source's id in the added sources' queue.
std::string InsertRows(size_t rows, bool added) {
    std::string sql = added ? "INSERT OR IGNORE INTO offline_source_queue(source, x, y, z) VALUES"
                            : "INSERT OR IGNORE INTO offline_queue(layer, x, y, z) VALUES";
    // Two rows give "(?,?,?,?),(?,?,?,?)". There must be at least one row, or the statement ends
    // at VALUES and is not valid SQL; the loop in Add sees to that.
    for (size_t i = 0; i < rows; ++i) sql += i == 0 ? "(?,?,?,?)" : ",(?,?,?,?)";
    return sql;
}

}  // namespace

std::string OfflineQueue::Sql(const char* builtin, const char* added) const {
    return source_ == kBuiltInSource ? builtin : added;
}

bool OfflineQueue::Add(std::span<const OfflineTile> tiles) {
    if (!Run(Sql(kCreateTable, kCreateSourceTable))) return false;
    // Decides both the table InsertRows names and the value bound first in each row, so the two
    // must follow the same flag.
    const bool added = source_ != kBuiltInSource;
    while (!tiles.empty()) {
        // 450 tiles go in as 200, 200 and 50 rows. Outside a transaction, chunks stored before a
        // failure stay, and adding the same tiles again is harmless because the queued ones are
        // ignored.
        const size_t rows = std::min(tiles.size(), kRowsPerInsert);
        StatementPtr st = PrepareStatement(store_.Connection(), InsertRows(rows, added));
        if (!st) return false;
        int index = 1;
        for (const OfflineTile& t : tiles.first(rows)) {
            if (added) {
                sqlite3_bind_int64(st.get(), index++, source_);
            } else {
                sqlite3_bind_int(st.get(), index++, static_cast<int>(t.layer));
            }
            sqlite3_bind_int(st.get(), index++, t.tile.x);
            sqlite3_bind_int(st.get(), index++, t.tile.y);
            sqlite3_bind_int(st.get(), index++, t.tile.z);
        }
        if (sqlite3_step(st.get()) != SQLITE_DONE) return false;
        tiles = tiles.subspan(rows);
    }
    return true;
}

std::vector<QueuedTile> OfflineQueue::Load() {
    std::vector<QueuedTile> queued;
    // Both queries give the same six columns, so one loop reads either; the constant 1 fills the
    // layer's place for added sources, whose table has no such column.
    StatementPtr st = PrepareStatement(
        store_.Connection(), Sql("SELECT id, layer, x, y, z, tries FROM offline_queue ORDER BY id",
                                 "SELECT id, 1, x, y, z, tries FROM offline_source_queue WHERE "
                                 "source = ?1 ORDER BY id"));
    if (st) sqlite3_bind_int64(st.get(), 1, source_);
    while (st && sqlite3_step(st.get()) == SQLITE_ROW) {
        const int layer = sqlite3_column_int(st.get(), 1);
        // Checked before the cast, so no other number becomes a TileLayer. Skipped rows stay in
        // the table and Count still includes them.
        if (layer != static_cast<int>(TileLayer::kSatellite) &&
            layer != static_cast<int>(TileLayer::kOverlay)) {
            continue;  // not a row this program wrote
        }
        QueuedTile q;
        q.id = sqlite3_column_int64(st.get(), 0);
        q.tile.layer = static_cast<TileLayer>(layer);
        q.tile.tile = {sqlite3_column_int(st.get(), 2), sqlite3_column_int(st.get(), 3),
                       sqlite3_column_int(st.get(), 4)};
        q.tries = sqlite3_column_int(st.get(), 5);
        queued.push_back(q);
    }
    return queued;
}

int64_t OfflineQueue::Count() {
    StatementPtr st = PrepareStatement(
        store_.Connection(), Sql("SELECT count(*) FROM offline_queue",
                                 "SELECT count(*) FROM offline_source_queue WHERE source = ?1"));
    if (st) sqlite3_bind_int64(st.get(), 1, source_);
    // A table not yet created makes the prepare fail, which reads as an empty queue.
    if (!st || sqlite3_step(st.get()) != SQLITE_ROW) return 0;
    return sqlite3_column_int64(st.get(), 0);
}

void OfflineQueue::Remove(int64_t id) {
    // Ids are unique within one table only: id 7 can exist in both, so it must go back to a queue
    // of the same kind that loaded it.
    Run(Sql("DELETE FROM offline_queue WHERE id = ?1",
            "DELETE FROM offline_source_queue WHERE id = ?1"),
        id);
}

void OfflineQueue::SetTries(int64_t id, int tries) {
    // Stores the number given rather than adding to the old one.
    Run(Sql("UPDATE offline_queue SET tries = ?2 WHERE id = ?1",
            "UPDATE offline_source_queue SET tries = ?2 WHERE id = ?1"),
        id, tries);
}

void OfflineQueue::Clear() {
    // The source travels in Run's id parameter, as ?1, so an added source clears its own rows
    // only; the built-in statement has no parameter and empties its table.
    Run(Sql("DELETE FROM offline_queue", "DELETE FROM offline_source_queue WHERE source = ?1"),
        source_);
}

bool OfflineQueue::Run(const std::string& sql, int64_t id, int value) {
    StatementPtr st = PrepareStatement(store_.Connection(), sql);
    if (!st) return false;
    // Parameters the statement does not have are ignored by the engine.
    sqlite3_bind_int64(st.get(), 1, id);
    sqlite3_bind_int(st.get(), 2, value);
    // A statement that matches no row also ends in SQLITE_DONE and counts as success.
    return sqlite3_step(st.get()) == SQLITE_DONE;
}

}  // namespace sky
