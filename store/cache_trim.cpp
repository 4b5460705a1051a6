#include "store/cache_trim.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include "store/sql_statement.h"

namespace sky {
namespace {

struct Place {
    int64_t source = 0;
    TileAddress tile;
    int64_t bytes = 0;
};

// Oldest shown first; places of offline areas never.
constexpr const char* kCandidates =
    "SELECT p.source, p.z, p.x, p.y, SUM(p.bytes) FROM ("
    "SELECT 0 AS source, z, x, y, LENGTH(jpgdata) AS bytes FROM gmap_sat "
    "UNION ALL SELECT 0, z, x, y, LENGTH(jpgdata) FROM gmap_tiles "
    "UNION ALL SELECT source, z, x, y, LENGTH(data) FROM source_tiles) AS p "
    "WHERE NOT EXISTS (SELECT 1 FROM offline_area_tiles a WHERE a.source = p.source AND "
    "a.z = p.z AND a.x = p.x AND a.y = p.y) "
    "GROUP BY p.source, p.z, p.x, p.y "
    "ORDER BY IFNULL((SELECT s.shown FROM tile_shown s WHERE s.source = p.source AND s.z = p.z "
    "AND s.x = p.x AND s.y = p.y), 0), p.source, p.z, p.x, p.y LIMIT ?1";

std::vector<Place> Candidates(sqlite3* db, int count) {
    std::vector<Place> places;
    StatementPtr st = PrepareStatement(db, kCandidates);
    if (!st) return places;
    sqlite3_bind_int(st.get(), 1, count);
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        places.push_back({sqlite3_column_int64(st.get(), 0),
                          {sqlite3_column_int(st.get(), 2), sqlite3_column_int(st.get(), 3),
                           sqlite3_column_int(st.get(), 1)},
                          sqlite3_column_int64(st.get(), 4)});
    }
    return places;
}

bool DeletePlace(sqlite3* db, const Place& p) {
    const char* deletes[] = {
        p.source == kBuiltInSource
            ? "DELETE FROM gmap_sat WHERE ?1 = 0 AND z = ?2 AND x = ?3 AND y = ?4"
            : "DELETE FROM source_tiles WHERE source = ?1 AND z = ?2 AND x = ?3 AND y = ?4",
        p.source == kBuiltInSource
            ? "DELETE FROM gmap_tiles WHERE ?1 = 0 AND z = ?2 AND x = ?3 AND y = ?4"
            : nullptr,
        "DELETE FROM tile_shown WHERE source = ?1 AND z = ?2 AND x = ?3 AND y = ?4",
    };
    for (const char* sql : deletes) {
        if (sql == nullptr) continue;
        StatementPtr st = PrepareStatement(db, sql);
        if (!st) return false;
        sqlite3_bind_int64(st.get(), 1, p.source);
        sqlite3_bind_int(st.get(), 2, p.tile.z);
        sqlite3_bind_int(st.get(), 3, p.tile.x);
        sqlite3_bind_int(st.get(), 4, p.tile.y);
        if (sqlite3_step(st.get()) != SQLITE_DONE) return false;
    }
    return true;
}

}  // namespace

int64_t CacheLimitBytes(SettingsAccess& settings) {
    const int64_t mb = std::max(1, settings.LoadInt(kCacheLimitSetting, kDefaultCacheLimitMb));
    return mb * 1024 * 1024;
}

TrimResult TrimCache(SettingsStore& store, int64_t limit_bytes, const std::atomic<bool>& stop,
                     TrimOptions options) {
    TrimResult result;
    MapSources sources(store);
    result.total_bytes = sources.TotalBytes();
    sqlite3* db = store.Connection();
    if (db == nullptr || store.ReadOnly() || !EnsureMapSourceTables(db)) {
        result.under_limit = result.total_bytes <= limit_bytes;
        return result;
    }
    while (result.total_bytes > limit_bytes && !stop.load()) {
        const std::vector<Place> candidates = Candidates(db, options.places_per_query);
        if (candidates.empty()) break;  // everything left belongs to offline areas
        size_t next = 0;
        while (next < candidates.size() && result.total_bytes > limit_bytes && !stop.load()) {
            // A transaction of our own when the connection has none open;
            // otherwise the deletes join the one that is (and end with it).
            const bool began =
                sqlite3_get_autocommit(db) != 0 &&
                sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
            const size_t end = std::min(candidates.size(),
                                        next + static_cast<size_t>(options.places_per_transaction));
            int64_t bytes = 0, places = 0;
            bool ok = true;
            for (; next < end && result.total_bytes - bytes > limit_bytes; ++next) {
                if (!DeletePlace(db, candidates[next])) {
                    ok = false;
                    break;
                }
                bytes += candidates[next].bytes;
                ++places;
            }
            if (began && sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) !=
                             SQLITE_OK) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                ok = false;
            }
            if (!ok) {
                result.total_bytes = sources.TotalBytes();
                result.under_limit = result.total_bytes <= limit_bytes;
                return result;
            }
            result.removed_places += places;
            result.removed_bytes += bytes;
            result.total_bytes -= bytes;
        }
    }
    result.under_limit = result.total_bytes <= limit_bytes;
    return result;
}

}  // namespace sky
