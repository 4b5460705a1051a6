#pragma once
// A prepared statement finalized when it goes out of scope, for code that runs
// one statement at a time on the shared connection.

#include <sqlite3.h>

#include <memory>
#include <string_view>

namespace sky {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Null when there is no connection or the statement cannot be prepared.
inline StatementPtr PrepareStatement(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    if (db == nullptr || sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()),
                                            &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return StatementPtr(statement);
}

}  // namespace sky
