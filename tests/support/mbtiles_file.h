#pragma once
// MBTiles files for tests, written as desktop GIS tools write them (rows
// counted from the south), with tiles that name their own place.

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "store/tile_cache.h"
#include "tests/support/tile_heads.h"

namespace sky::test {

// A PNG tile header, then its place as text: "z/x/y".
inline std::vector<uint8_t> NamedTile(TileAddress t, size_t size = 900) {
    std::vector<uint8_t> bytes = PngHead(256, 256, 40);
    const std::string name =
        std::to_string(t.z) + "/" + std::to_string(t.x) + "/" + std::to_string(t.y);
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.resize(std::max(size, bytes.size()), 0);
    return bytes;
}

// The place a NamedTile names.
inline std::string NameIn(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 40) return {};
    std::string name(bytes.begin() + 40, bytes.end());
    return name.substr(0, name.find('\0'));
}

// False when the file cannot be written.
inline bool WriteMbtiles(const std::string& path,
                         const std::vector<std::pair<std::string, std::string>>& meta,
                         const std::vector<std::pair<TileAddress, std::vector<uint8_t>>>& tiles) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool ok = sqlite3_exec(db,
                           "CREATE TABLE metadata(name text, value text);"
                           "CREATE TABLE tiles(zoom_level integer, tile_column integer, "
                           "tile_row integer, tile_data blob); BEGIN",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO metadata VALUES(?, ?)", -1, &st, nullptr);
    for (const auto& [name, value] : meta) {
        sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, value.c_str(), -1, SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "INSERT INTO tiles VALUES(?, ?, ?, ?)", -1, &st, nullptr);
    for (const auto& [t, bytes] : tiles) {
        sqlite3_bind_int(st, 1, t.z);
        sqlite3_bind_int(st, 2, t.x);
        sqlite3_bind_int(st, 3, (1 << t.z) - 1 - t.y);
        sqlite3_bind_blob(st, 4, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The output of the sqlite3 program for one query on a file.
inline std::string Sqlite3Program(const std::string& file, const std::string& query) {
    const std::string command = "sqlite3 '" + file + "' \"" + query + "\" 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        pclose(pipe);
    }
    return out;
}

}  // namespace sky::test
