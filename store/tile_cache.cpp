/*
 * Finds, reads, stores and deletes map tiles in two tables of the settings database, one per
 * layer. Lookups, inserts and transaction control use statements that Prepared creates on first
 * use and keeps, and mutex_ guards them because a statement's bindings and position are shared
 * state. Blob reads, deletes and counts use handles of their own and take no lock here. A close
 * hook finalizes the kept statements before the store drops its connection, and they are prepared
 * again on the next one. ReadBatch wraps several lookups in one transaction.
 */
#include "store/tile_cache.h"

#include <sqlite3.h>

#include <algorithm>
#include <initializer_list>

namespace sky {
namespace {

// The table has no unique constraint on the address and StoreTile simply inserts, so a tile may
// have several rows; any one of them will do.
std::string FindSql(TileLayer layer) {
    return std::string("SELECT id FROM ") + TileTable(layer) +
           " WHERE x = ?1 AND y = ?2 AND z = ?3 LIMIT 1";
}

std::string InsertSql(TileLayer layer) {
    return std::string("INSERT INTO ") + TileTable(layer) +
           "(x, y, z, jpgdata) VALUES(?1, ?2, ?3, ?4)";
}

void BindAddress(sqlite3_stmt* st, TileAddress t) {
    sqlite3_bind_int(st, 1, t.x);
    sqlite3_bind_int(st, 2, t.y);
    sqlite3_bind_int(st, 3, t.z);
}

// Runs one statement with integer parameters ?1, ?2, ... on both tables,
// satellite first; "%" in the text stands for the table name.
void RunOnBothTables(sqlite3* db, const std::string& sql, std::initializer_list<int64_t> values) {
    if (db == nullptr) return;
    for (TileLayer layer : {TileLayer::kSatellite, TileLayer::kOverlay}) {
        std::string text = sql;
        // Only the first "%" is replaced, so the text must hold exactly one; without it, replace
        // would throw. A table name cannot be a bound parameter.
        text.replace(text.find('%'), 1, TileTable(layer));
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, text.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            int index = 0;
            for (int64_t v : values) sqlite3_bind_int64(st, ++index, v);
            sqlite3_step(st);
        }
        sqlite3_finalize(st);
    }
}

// Division rounded down, where C++ rounds toward zero: -1 / 256 is 0 with remainder -1, so 1 is
// taken off and the result is -1. -256 leaves no remainder and stays -1.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

}  // namespace

// At zoom 3 there are 8 tiles, so 9 becomes 1, and -1, whose remainder is -1, becomes 7. The clamp
// to 30 keeps the result within an int32_t.
int32_t WrapTileIndex(int64_t index, int zoom) {
    const int64_t count = int64_t{1} << std::clamp(zoom, 0, 30);
    int64_t wrapped = index % count;
    if (wrapped < 0) wrapped += count;
    return static_cast<int32_t>(wrapped);
}

const char* TileTable(TileLayer layer) {
    return layer == TileLayer::kSatellite ? "gmap_sat" : "gmap_tiles";
}

TileCache::TileCache(SettingsStore& store) : store_(store) {
    // The lock makes a close wait for a lookup or insert in progress on another thread. The store
    // must therefore not be closed by code that holds mutex_, which is not recursive.
    close_hook_ = store_.AddCloseHook([this] {
        std::lock_guard lock(mutex_);
        FinalizeAll();
    });
}

TileCache::~TileCache() {
    // Removed first, so that the store cannot call into a cache that is going away.
    store_.RemoveCloseHook(close_hook_);
    std::lock_guard lock(mutex_);
    FinalizeAll();
}

// The caller holds mutex_. Clearing the slots and prepared_on_ makes the next Prepared call start
// afresh.
void TileCache::FinalizeAll() {
    for (sqlite3_stmt*& st : statements_) {
        sqlite3_finalize(st);
        st = nullptr;
    }
    prepared_on_ = nullptr;
}

sqlite3_stmt* TileCache::Prepared(Query query) {
    sqlite3* db = store_.Connection();
    // A new connection may get the address of the old one, which this comparison would miss; the
    // close hook has already cleared prepared_on_ by then.
    if (db != prepared_on_) {
        FinalizeAll();
        prepared_on_ = db;
    }
    if (db == nullptr) return nullptr;
    // A reference into the array, so that preparing below fills the slot. After a failure the slot
    // is null again and the next call retries.
    sqlite3_stmt*& st = statements_[query];
    if (st == nullptr) {
        std::string sql;
        switch (query) {
            case kFindSat:
                sql = FindSql(TileLayer::kSatellite);
                break;
            case kFindOverlay:
                sql = FindSql(TileLayer::kOverlay);
                break;
            case kInsertSat:
                sql = InsertSql(TileLayer::kSatellite);
                break;
            case kInsertOverlay:
                sql = InsertSql(TileLayer::kOverlay);
                break;
            case kBegin:
                sql = "BEGIN";
                break;
            case kCommit:
                sql = "COMMIT";
                break;
            case kQueryCount:
                return nullptr;
        }
        if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) !=
            SQLITE_OK) {
            sqlite3_finalize(st);
            st = nullptr;
        }
    }
    return st;
}

int64_t TileCache::FindTile(TileLayer layer, TileAddress t) {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* st = Prepared(layer == TileLayer::kSatellite ? kFindSat : kFindOverlay);
    if (st == nullptr) return -1;
    BindAddress(st, t);
    const int64_t id = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    // Ends the read; a statement left on its row would keep the read lock. The id is taken out
    // before this.
    sqlite3_reset(st);
    return id;
}

// The row may be deleted between FindTile and this call; opening it then fails and the result is
// empty. A stored empty image looks the same to the caller.
std::vector<uint8_t> TileCache::ReadTile(TileLayer layer, int64_t row_id) {
    sqlite3* db = store_.Connection();
    if (db == nullptr) return {};
    sqlite3_blob* blob = nullptr;
    std::vector<uint8_t> image;
    if (sqlite3_blob_open(db, "main", TileTable(layer), "jpgdata", row_id, 0, &blob) == SQLITE_OK) {
        image.resize(static_cast<size_t>(sqlite3_blob_bytes(blob)));
        if (!image.empty() &&
            sqlite3_blob_read(blob, image.data(), static_cast<int>(image.size()), 0) != SQLITE_OK) {
            // Drops a partly filled buffer, so the caller gets a whole image or nothing.
            image.clear();
        }
    }
    sqlite3_blob_close(blob);
    return image;
}

bool TileCache::StoreTile(TileLayer layer, TileAddress t, std::span<const uint8_t> image) {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* st = Prepared(layer == TileLayer::kSatellite ? kInsertSat : kInsertOverlay);
    if (st == nullptr) return false;
    BindAddress(st, t);
    // The image outlives the step, and the binding is cleared right after it.
    if (image.empty()) {
        // An empty span may have a null pointer, which SQLite would bind as NULL. A zero-length
        // blob keeps the row one that ReadTile can open.
        sqlite3_bind_zeroblob(st, 4, 0);
    } else {
        sqlite3_bind_blob64(st, 4, image.data(), image.size(), SQLITE_STATIC);
    }
    const bool stored = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
    // A reset keeps the bindings, so this is what drops the pointer to the caller's image.
    sqlite3_clear_bindings(st);
    return stored;
}

void TileCache::DeleteTile(TileAddress t) {
    // Here ?1 is the zoom, unlike in BindAddress, so the values are listed zoom first.
    RunOnBothTables(store_.Connection(), "DELETE FROM % WHERE z = ?1 AND x = ?2 AND y = ?3",
                    {t.z, t.x, t.y});
}

void TileCache::DeleteViewTiles(int64_t centre_x, int64_t centre_y, int zoom) {
    // Pixels to tiles of 256. At zoom 3 a centre_x of 100 is column 0, and its neighbours -1 and 1
    // wrap to 7 and 1.
    const int64_t cx = FloorDiv(centre_x, 256);
    const int64_t cy = FloorDiv(centre_y, 256);
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            DeleteTile({WrapTileIndex(cx + i, zoom), WrapTileIndex(cy + j, zoom), zoom});
        }
    }
}

void TileCache::DeleteZoomTiles(int zoom) {
    RunOnBothTables(store_.Connection(), "DELETE FROM % WHERE z = ?1", {zoom});
}

void TileCache::DeleteAllTiles() { RunOnBothTables(store_.Connection(), "DELETE FROM %", {}); }

TileCache::Usage TileCache::CountUsage() {
    Usage usage;
    sqlite3* db = store_.Connection();
    if (db == nullptr) return usage;
    for (TileLayer layer : {TileLayer::kSatellite, TileLayer::kOverlay}) {
        // TOTAL gives 0.0 for an empty table where SUM would give NULL. It yields a floating-point
        // number, hence the cast below.
        const std::string sql =
            std::string("SELECT COUNT(*), TOTAL(LENGTH(jpgdata)) FROM ") + TileTable(layer);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            usage.tiles += sqlite3_column_int64(st, 0);
            usage.bytes += static_cast<int64_t>(sqlite3_column_double(st, 1));
        }
        sqlite3_finalize(st);
    }
    return usage;
}

// Transactions belong to the connection, not to a thread: a batch begins only
// when none is open, and commits only the one it began.
TileCache::ReadBatch::ReadBatch(TileCache& cache) : cache_(cache) {
    // Held only while beginning, since the lookups of the batch lock mutex_ themselves.
    std::lock_guard lock(cache_.mutex_);
    sqlite3_stmt* begin = cache_.Prepared(kBegin);
    if (begin == nullptr || sqlite3_get_autocommit(cache_.prepared_on_) == 0) return;
    // began_on_ stays null unless this batch began the transaction, so a batch nested in another
    // leaves the commit to the outer one.
    if (sqlite3_step(begin) == SQLITE_DONE) began_on_ = cache_.prepared_on_;
    sqlite3_reset(begin);
}

TileCache::ReadBatch::~ReadBatch() {
    if (began_on_ == nullptr) return;
    std::lock_guard lock(cache_.mutex_);
    // A store closed meanwhile ended the transaction with the connection.
    if (cache_.store_.Connection() != began_on_) return;
    sqlite3_stmt* commit = cache_.Prepared(kCommit);
    const bool committed = commit != nullptr && sqlite3_step(commit) == SQLITE_DONE;
    if (commit != nullptr) sqlite3_reset(commit);
    // Never leave the shared connection inside a transaction: a tile stored by
    // another thread meanwhile is then lost and simply downloaded again.
    if (!committed && sqlite3_get_autocommit(began_on_) == 0) {
        sqlite3_exec(began_on_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

}  // namespace sky
