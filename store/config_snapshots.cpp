/*
 * Keeps the history of board configurations in one table, a row per snapshot. The writing methods
 * first call EnsureTable, which creates the table on demand and refuses a closed or read-only
 * store. The reading ones share Rows, which needs no table to exist. Ids only grow, so ordering by
 * id is ordering by insertion, and Trim, List and Latest rely on that instead of on the stored
 * times.
 */
#include "store/config_snapshots.h"

#include <cstdio>
#include <functional>

#include "store/settings_store.h"
#include "store/sql_statement.h"

namespace sky {
namespace {

// AUTOINCREMENT keeps SQLite from reusing the id of a deleted row, so an id held by a caller
// cannot come to mean another snapshot after Trim.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS config_snapshots(id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "board TEXT NOT NULL, fw_major INTEGER, fw_minor INTEGER, fw_build INTEGER, "
    "taken_s INTEGER, seen_s INTEGER, config TEXT, mark TEXT, kept INTEGER)";
constexpr const char* kCreateIndex =
    "CREATE INDEX IF NOT EXISTS idx_config_snapshots ON config_snapshots (board ASC, id ASC)";
// RowOf reads these by position, so this list and its column numbers must change together.
constexpr const char* kColumns =
    "SELECT id, board, fw_major, fw_minor, fw_build, taken_s, seen_s, config, mark, kept "
    "FROM config_snapshots ";

// Values outside 16 bits become 0 instead of wrapping: 65537 gives 0, not 1. NULL also reads as 0.
uint16_t ColumnWord(sqlite3_stmt* st, int column) {
    const int64_t v = sqlite3_column_int64(st, column);
    return v < 0 || v > 0xFFFF ? 0 : static_cast<uint16_t>(v);
}

StoredSnapshot RowOf(sqlite3_stmt* st) {
    StoredSnapshot s;
    s.id = sqlite3_column_int64(st, 0);
    s.board = ColumnText(st, 1);
    s.fw_major = ColumnWord(st, 2);
    s.fw_minor = ColumnWord(st, 3);
    s.fw_build = ColumnWord(st, 4);
    s.taken_s = sqlite3_column_int64(st, 5);
    s.seen_s = sqlite3_column_int64(st, 6);
    s.text = ColumnText(st, 7);
    s.mark = ColumnText(st, 8);
    s.kept = sqlite3_column_int64(st, 9) != 0;
    return s;
}

// For statements that return no rows. The error text is fetched at once, before another call on
// the connection replaces it.
bool Done(sqlite3* db, sqlite3_stmt* st) {
    if (sqlite3_step(st) == SQLITE_DONE) return true;
    std::fprintf(stderr, "SQL error: %s\n", sqlite3_errmsg(db));
    return false;
}

// A missing table reads as no rows: the file predates the history.
std::vector<StoredSnapshot> Rows(sqlite3* db, const std::string& where,
                                 const std::function<void(sqlite3_stmt*)>& bind) {
    std::vector<StoredSnapshot> rows;
    StatementPtr st = PrepareStatement(db, std::string(kColumns) + where);
    if (!st) return rows;
    // Parameters can only be bound once the statement is prepared, so the caller passes the
    // binding as a function.
    bind(st.get());
    while (sqlite3_step(st.get()) == SQLITE_ROW) rows.push_back(RowOf(st.get()));
    return rows;
}

}  // namespace

bool SnapshotTable::Writable() const { return store_.IsOpen() && !store_.ReadOnly(); }

bool SnapshotTable::EnsureTable() {
    // Both statements say IF NOT EXISTS, so running them before each write changes nothing once
    // table and index are there.
    return Writable() && store_.ExecStatement(kCreateTable) && store_.ExecStatement(kCreateIndex);
}

// Ignores s.id: the table assigns the id, which is returned.
std::optional<int64_t> SnapshotTable::Insert(const StoredSnapshot& s) {
    if (!EnsureTable()) return std::nullopt;
    sqlite3* db = store_.Connection();
    StatementPtr st = PrepareStatement(
        db,
        "INSERT INTO config_snapshots(board, fw_major, fw_minor, fw_build, taken_s, seen_s, "
        "config, mark, kept) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    if (!st) return std::nullopt;
    BindText(st.get(), 1, s.board);
    sqlite3_bind_int(st.get(), 2, s.fw_major);
    sqlite3_bind_int(st.get(), 3, s.fw_minor);
    sqlite3_bind_int(st.get(), 4, s.fw_build);
    sqlite3_bind_int64(st.get(), 5, s.taken_s);
    sqlite3_bind_int64(st.get(), 6, s.seen_s);
    BindText(st.get(), 7, s.text);
    BindText(st.get(), 8, s.mark);
    sqlite3_bind_int(st.get(), 9, s.kept ? 1 : 0);
    if (!Done(db, st.get())) return std::nullopt;
    // Must directly follow the insert, since a later one on this connection would replace the
    // value.
    return sqlite3_last_insert_rowid(db);
}

bool SnapshotTable::NoteSeen(int64_t id, int64_t seen_s) {
    if (!EnsureTable()) return false;
    sqlite3* db = store_.Connection();
    StatementPtr st = PrepareStatement(db, "UPDATE config_snapshots SET seen_s = ?1 WHERE id = ?2");
    if (!st) return false;
    sqlite3_bind_int64(st.get(), 1, seen_s);
    sqlite3_bind_int64(st.get(), 2, id);
    // An UPDATE that matches no row also ends with SQLITE_DONE; the change count is what reveals
    // an unknown id.
    return Done(db, st.get()) && sqlite3_changes(db) == 1;
}

// Replaces mark and kept together, so a caller changing one must pass the other's present value.
// Rows with kept set are passed over by Trim.
bool SnapshotTable::SetMark(int64_t id, const std::string& mark, bool kept) {
    if (!EnsureTable()) return false;
    sqlite3* db = store_.Connection();
    StatementPtr st =
        PrepareStatement(db, "UPDATE config_snapshots SET mark = ?1, kept = ?2 WHERE id = ?3");
    if (!st) return false;
    BindText(st.get(), 1, mark);
    sqlite3_bind_int(st.get(), 2, kept ? 1 : 0);
    sqlite3_bind_int64(st.get(), 3, id);
    return Done(db, st.get()) && sqlite3_changes(db) == 1;
}

// Deletes the oldest rows of the board that are not kept and returns how many went. Kept rows
// still count towards the limit: with limit 10 and 12 rows, 11 of them kept, the excess is 2 but
// only one row can go, leaving 11.
int SnapshotTable::Trim(const std::string& board, int limit) {
    if (!EnsureTable()) return 0;
    sqlite3* db = store_.Connection();
    StatementPtr count =
        PrepareStatement(db, "SELECT count(*) FROM config_snapshots WHERE board = ?1");
    if (!count) return 0;
    BindText(count.get(), 1, board);
    if (sqlite3_step(count.get()) != SQLITE_ROW) return 0;
    const int64_t excess = sqlite3_column_int64(count.get(), 0) - limit;
    // Also guards the LIMIT below, where SQLite takes a negative number as no limit and would
    // delete all rows not kept.
    if (excess <= 0) return 0;
    StatementPtr st = PrepareStatement(
        db,
        "DELETE FROM config_snapshots WHERE id IN (SELECT id FROM config_snapshots WHERE "
        "board = ?1 AND kept = 0 ORDER BY id ASC LIMIT ?2)");
    if (!st) return 0;
    BindText(st.get(), 1, board);
    sqlite3_bind_int64(st.get(), 2, excess);
    return Done(db, st.get()) ? sqlite3_changes(db) : 0;
}

std::vector<StoredSnapshot> SnapshotTable::List(const std::string& board) const {
    return Rows(store_.Connection(), "WHERE board = ?1 ORDER BY id ASC",
                [&board](sqlite3_stmt* st) { BindText(st, 1, board); });
}

std::optional<StoredSnapshot> SnapshotTable::Get(int64_t id) const {
    // id is the primary key, so this holds one row at most.
    auto rows = Rows(store_.Connection(), "WHERE id = ?1",
                     [id](sqlite3_stmt* st) { sqlite3_bind_int64(st, 1, id); });
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::optional<StoredSnapshot> SnapshotTable::Latest(const std::string& board) const {
    // The highest id is the snapshot inserted last, even if the clock was set back and its taken_s
    // is lower.
    auto rows = Rows(store_.Connection(), "WHERE board = ?1 ORDER BY id DESC LIMIT 1",
                     [&board](sqlite3_stmt* st) { BindText(st, 1, board); });
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

}  // namespace sky
