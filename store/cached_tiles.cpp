/*
 * Builds one range query over the layer's table and turns its rows into tile addresses, in no
 * promised order.
 */
#include "store/cached_tiles.h"

#include <string>

#include "store/sql_statement.h"

namespace sky {

std::vector<TileAddress> CachedTilesIn(SettingsStore& store, TileLayer layer, int zoom,
                                       TileBox box) {
    std::vector<TileAddress> tiles;
    // Served by the (z, x, y) index of the table.
    StatementPtr st = PrepareStatement(
        store.Connection(), std::string("SELECT x, y FROM ") + TileTable(layer) +
                                " WHERE z = ?1 AND x BETWEEN ?2 AND ?3 AND y BETWEEN ?4 AND ?5");
    if (!st) return tiles;
    // In the order of ?1 to ?5. BETWEEN includes both ends, so x0 = x1 = 3 reads one column, while
    // x0 above x1 matches nothing.
    const int32_t values[] = {zoom, box.x0, box.x1, box.y0, box.y1};
    for (int i = 0; i < 5; ++i) sqlite3_bind_int(st.get(), i + 1, values[i]);
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        tiles.push_back({sqlite3_column_int(st.get(), 0), sqlite3_column_int(st.get(), 1), zoom});
    }
    return tiles;
}

}  // namespace sky
