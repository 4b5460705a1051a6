#pragma once
// A prepared statement finalized when it goes out of scope, for code that runs
// one statement at a time on the shared connection.

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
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

// Text bound by copy, so the caller's string may go away before the step.
inline void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

// A text column whole (it may hold NUL bytes); empty for NULL.
inline std::string ColumnText(sqlite3_stmt* statement, int column) {
    const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return chars != nullptr
               ? std::string(chars, static_cast<size_t>(sqlite3_column_bytes(statement, column)))
               : std::string();
}

// Runs one statement with whole numbers bound to ?1, ?2, ...; true when it ran
// to its end.
inline bool RunWithNumbers(sqlite3* db, const char* sql, std::initializer_list<int64_t> values) {
    StatementPtr st = PrepareStatement(db, sql);
    if (!st) return false;
    int index = 0;
    for (int64_t v : values) sqlite3_bind_int64(st.get(), ++index, v);
    return sqlite3_step(st.get()) == SQLITE_DONE;
}

}  // namespace sky
