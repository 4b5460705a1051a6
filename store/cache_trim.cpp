/*
 * Measures the tile cache and deletes old places until it fits the limit. SweepCache reads the
 * tile rows into memory, adds up their sizes and lists the places outside offline areas, oldest
 * shown first. TrimCache works through that list from the front in small transactions, with
 * DeletePlace removing one place at a time. The totals in the result change only once a batch has
 * gone through, and the stop flag is tested between rows and between batches.
 */
#include "store/cache_trim.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "store/sql_statement.h"

namespace sky {
namespace {

// One address of one source; bytes adds up its rows in the tables that hold it.
struct Place {
    int64_t source = 0;
    TileAddress tile;
    int64_t bytes = 0;
};

// Every tile row of every source with its size, when its place was last shown
// and whether an offline area keeps it. No grouping or sorting in SQL: each
// step returns one row, so the shared connection is never held for long.
constexpr const char* kSweeps[] = {
    "SELECT 0, z, x, y, LENGTH(jpgdata), (SELECT shown FROM tile_shown s WHERE s.source = 0 AND "
    "s.z = t.z AND s.x = t.x AND s.y = t.y), EXISTS(SELECT 1 FROM offline_area_tiles a WHERE "
    "a.source = 0 AND a.z = t.z AND a.x = t.x AND a.y = t.y) FROM gmap_sat t",
    "SELECT 0, z, x, y, LENGTH(jpgdata), (SELECT shown FROM tile_shown s WHERE s.source = 0 AND "
    "s.z = t.z AND s.x = t.x AND s.y = t.y), EXISTS(SELECT 1 FROM offline_area_tiles a WHERE "
    "a.source = 0 AND a.z = t.z AND a.x = t.x AND a.y = t.y) FROM gmap_tiles t",
    "SELECT source, z, x, y, LENGTH(data), (SELECT shown FROM tile_shown s WHERE s.source = "
    "t.source AND s.z = t.z AND s.x = t.x AND s.y = t.y), EXISTS(SELECT 1 FROM "
    "offline_area_tiles a WHERE a.source = t.source AND a.z = t.z AND a.x = t.x AND a.y = t.y) "
    "FROM source_tiles t",
};

struct Sweep {
    int64_t total_bytes = 0;
    std::vector<Place> candidates;  // oldest shown first
};

// One pass over all tiles: the cache's size and the places that may go.
Sweep SweepCache(sqlite3* db, const std::atomic<bool>& stop) {
    using Key = std::tuple<int64_t, int32_t, int32_t, int32_t>;
    struct Seen {
        int64_t bytes = 0;
        int64_t shown = 0;
        bool kept = false;
    };
    // Merges the rows of one address: for the built-in source, 30,000 bytes in gmap_sat and 10,000
    // in gmap_tiles become one place of 40,000.
    std::map<Key, Seen> places;
    Sweep sweep;
    for (const char* sql : kSweeps) {
        StatementPtr st = PrepareStatement(db, sql);
        // A sweep whose statement cannot be prepared adds nothing, and the next one still runs.
        while (st && !stop.load() && sqlite3_step(st.get()) == SQLITE_ROW) {
            const int64_t bytes = sqlite3_column_int64(st.get(), 4);
            sweep.total_bytes += bytes;
            Seen& seen =
                places[Key{sqlite3_column_int64(st.get(), 0), sqlite3_column_int(st.get(), 1),
                           sqlite3_column_int(st.get(), 2), sqlite3_column_int(st.get(), 3)}];
            seen.bytes += bytes;
            seen.shown = sqlite3_column_int64(st.get(), 5);  // never shown: 0, longest ago
            seen.kept = sqlite3_column_int(st.get(), 6) != 0;
        }
    }
    std::vector<std::pair<int64_t, Place>> order;
    for (const auto& [key, seen] : places) {
        // Kept places are left out here but already count in total_bytes, so offline areas alone
        // can hold the cache above the limit.
        if (seen.kept) continue;
        const auto& [source, z, x, y] = key;
        order.push_back({seen.shown, Place{source, {x, y, z}, seen.bytes}});
    }
    // Stable, so equal times keep the map's key order: among places of one source that were never
    // shown, the lowest zoom goes first.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [shown, place] : order) sweep.candidates.push_back(place);
    return sweep;
}

enum class Deleted { kYes, kKept, kFailed };

// Runs its statements with the same four bindings; the "?1 = 0" in the built-in deletes gives the
// source parameter a use there. The SELECT must come first, so that a kept place is recognised
// before anything is deleted. A DELETE ends with SQLITE_DONE even when it matches nothing, so
// SQLITE_ROW can only come from that SELECT.
Deleted DeletePlace(sqlite3* db, const Place& p) {
    // The sweep may be old: an offline area added since keeps its places.
    const char* deletes[] = {
        "SELECT 1 FROM offline_area_tiles WHERE source = ?1 AND z = ?2 AND x = ?3 AND y = ?4",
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
        if (!st) return Deleted::kFailed;
        sqlite3_bind_int64(st.get(), 1, p.source);
        sqlite3_bind_int(st.get(), 2, p.tile.z);
        sqlite3_bind_int(st.get(), 3, p.tile.x);
        sqlite3_bind_int(st.get(), 4, p.tile.y);
        const int rc = sqlite3_step(st.get());
        if (rc == SQLITE_ROW) return Deleted::kKept;
        if (rc != SQLITE_DONE) return Deleted::kFailed;
    }
    return Deleted::kYes;
}

}  // namespace

int64_t CacheLimitBytes(SettingsAccess& settings) {
    // A setting of 0 or less counts as 1 MB; 2000 gives 2,000,000,000 bytes.
    const int64_t mb = std::max(1, settings.LoadInt(kCacheLimitSetting, kDefaultCacheLimitMb));
    return mb * kBytesPerMb;
}

TrimResult TrimCache(SettingsStore& store, int64_t limit_bytes, const std::atomic<bool>& stop,
                     TrimOptions options) {
    TrimResult result;
    sqlite3* db = store.Connection();
    // Here the result stays all zero with under_limit false, which means not measured.
    if (db == nullptr || !EnsureMapSourceTables(db)) return result;
    const Sweep sweep = SweepCache(db, stop);
    result.total_bytes = sweep.total_bytes;
    // A read-only store is measured but not trimmed. After a stop, total_bytes covers just the
    // rows read so far.
    if (store.ReadOnly() || stop.load()) {
        result.under_limit = result.total_bytes <= limit_bytes;
        return result;
    }
    // Runs on across the batches, so no candidate is tried twice in one run.
    size_t next = 0;
    while (result.total_bytes > limit_bytes && next < sweep.candidates.size() && !stop.load()) {
        // A transaction of our own when the connection has none open;
        // otherwise the deletes join the one that is (and end with it).
        const bool began =
            sqlite3_get_autocommit(db) != 0 &&
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        const size_t end = std::min(sweep.candidates.size(),
                                    next + static_cast<size_t>(options.places_per_transaction));
        // Counted apart from result until the batch is through, because a rollback brings the
        // tiles back. The loop subtracts bytes to stop within a batch: with limit 100, total 130
        // and places of 20, two go and 90 remain.
        int64_t bytes = 0, places = 0;
        bool ok = true;
        for (; next < end && result.total_bytes - bytes > limit_bytes; ++next) {
            const Deleted deleted = DeletePlace(db, sweep.candidates[next]);
            if (deleted == Deleted::kFailed) {
                ok = false;
                break;
            }
            // Nothing was freed, so nothing is counted; the loop still moves on to the next
            // candidate.
            if (deleted == Deleted::kKept) continue;
            bytes += sweep.candidates[next].bytes;
            ++places;
        }
        if (began &&
            sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) {
            // A failed COMMIT can leave the transaction open, and the shared connection must not
            // stay inside it.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            ok = false;
        }
        if (!ok) break;  // the next run sweeps again
        result.removed_places += places;
        result.removed_bytes += bytes;
        result.total_bytes -= bytes;
    }
    // Still false when the candidates ran out, or a stop or failure came, before the cache fitted.
    result.under_limit = result.total_bytes <= limit_bytes;
    return result;
}

}  // namespace sky
