/*
 * Keeps typed settings as key/value rows in a SQLite file, one table per type, and owns the
 * connection that the tile cache borrows. OpenStore closes what was open, runs the schema and then
 * tries a write, which decides between normal use, reading only and a closed store. A load fetches
 * its row as text through QueryValue, the number loads parse that text, and a missing row makes
 * the load save its default. Saves pass through Writable and SaveRow, so a closed or read-only
 * store drops them without preparing a statement.
 */
#include "store/settings_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

namespace sky {
namespace {

constexpr std::array<const char*, 10> kSchema = {
    "pragma synchronous(0)",
    "CREATE TABLE IF NOT EXISTS float_parms(id INTEGER PRIMARY KEY AUTOINCREMENT, vname TEXT "
    "UNIQUE, val REAL)",
    "CREATE TABLE IF NOT EXISTS text_parms(id INTEGER PRIMARY KEY AUTOINCREMENT, vname TEXT "
    "UNIQUE, val TEXT)",
    "CREATE TABLE IF NOT EXISTS int_parms(id INTEGER PRIMARY KEY AUTOINCREMENT, vname TEXT "
    "UNIQUE, val INTEGER)",
    "CREATE TABLE IF NOT EXISTS gmap_tiles(id INTEGER PRIMARY KEY AUTOINCREMENT, x INTEGER, y "
    "INTEGER, z INTEGER, jpgdata BLOB, ctr INTEGER)",
    "CREATE TABLE IF NOT EXISTS gmap_sat(id INTEGER PRIMARY KEY AUTOINCREMENT, x INTEGER, y "
    "INTEGER, z INTEGER, jpgdata BLOB, ctr INTEGER)",
    "CREATE INDEX IF NOT EXISTS idx_gmap_tiles ON gmap_tiles (z ASC, x ASC, y ASC)",
    "CREATE INDEX IF NOT EXISTS idx_gmap_sat ON gmap_sat (z ASC, x ASC, y ASC)",
    "CREATE INDEX IF NOT EXISTS idx_gmap_tiles_id ON gmap_tiles (id ASC)",
    "CREATE INDEX IF NOT EXISTS idx_gmap_sat_id ON gmap_sat (id ASC)",
};

constexpr const char* kIntTable = "int_parms";
constexpr const char* kFloatTable = "float_parms";
constexpr const char* kTextTable = "text_parms";

void ReportError(const char* message) { std::fprintf(stderr, "SQL error: %s\n", message); }

// One prepared statement, finalized on every path.
class Statement {
public:
    // A failed prepare is reported here and leaves stmt_ null, so callers check ok() before they
    // bind or step.
    Statement(sqlite3* db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
            SQLITE_OK) {
            ReportError(sqlite3_errmsg(db));
            stmt_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }

    void BindText(int index, const std::string& text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }

    // Steps once; SQLITE_ROW or SQLITE_DONE are success, anything else is
    // reported and returned as SQLITE_ERROR.
    int Step() {
        int rc = sqlite3_step(stmt_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            ReportError(sqlite3_errmsg(db_));
            return SQLITE_ERROR;
        }
        return rc;
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// The key is bound to ?1 and bind_value must fill ?2. Replacing deletes the old row and inserts a
// new one, so the id of a setting changes with each save.
void SaveRow(sqlite3* db, const char* table, const std::string& key,
             const std::function<void(sqlite3_stmt*)>& bind_value) {
    if (db == nullptr) return;
    Statement st(db,
                 std::string("INSERT OR REPLACE INTO ") + table + "(vname, val) VALUES(?1, ?2)");
    if (!st.ok()) return;
    st.BindText(1, key);
    bind_value(st.get());
    st.Step();
}

}  // namespace

// "12abc" gives 12, while "" and "-" give 0. "99999999999" stops at 2147483647.
int32_t LeadingInt(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    // The negative limit is 2147483648, one more than an int32_t can hold, so the value stays in
    // 64 bits until the sign is applied.
    const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()}
                                   : int64_t{std::numeric_limits<int32_t>::max()};
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Clamping at each digit keeps the product far inside 64 bits however long the text is,
        // and once the limit is reached further digits leave it there.
        value = std::min(value * 10 + (text[i] - '0'), limit);
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// The sign is taken by hand because from_chars accepts no leading plus. "-2.5km" gives -2.5; a
// number outside the range of a double gives 0.
float LeadingFloat(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) negative = *begin++ == '-';
    // Only a digit or a point may start the number ("inf" and "nan" are not numbers here).
    if (begin == end || !((*begin >= '0' && *begin <= '9') || *begin == '.')) return 0.0f;
    double value = 0;
    if (std::from_chars(begin, end, value).ec != std::errc()) return 0.0f;
    return static_cast<float>(negative ? -value : value);
}

// Drops the digits that widening a float brings in: 0.1f is about 0.10000000149 as a double and is
// stored as 0.1. Infinities and NaN are returned unchanged.
double RoundToSixDecimals(float value) {
    if (!std::isfinite(value)) return value;
    return std::round(static_cast<double>(value) * 1e6) / 1e6;
}

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

SettingsStore::~SettingsStore() { CloseStore(); }

bool SettingsStore::OpenStore() {
    CloseStore();
    open_error_.clear();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, so that the message can
        // be read from it; Abandon then closes it. Null means it could not be allocated.
        Abandon(db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory");
        return false;
    }
    // On a complete file every schema statement is a no-op, so a read-only
    // file passes; an empty or foreign one fails here and is left alone.
    for (const char* sql : kSchema) {
        if (!ExecStatement(sql)) {
            Abandon(sqlite3_errmsg(db_));
            return false;
        }
    }
    std::string why;
    if (RefusesWrites(&why)) {
        // Set only after the schema has run. The connection stays open although the result is
        // false, so callers tell this case from a failed open by ReadOnly().
        read_only_ = true;
        SetOpenError("can only be read (" + why + ")");
        return false;
    }
    return true;
}

// A read-only file (or medium) is opened for reading only; in a read-only
// folder the file opens for writing but the journal every write needs cannot
// be created. Both show in one write, tried in a transaction and taken back.
bool SettingsStore::RefusesWrites(std::string* why) {
    // IMMEDIATE asks for the write lock now instead of at the first write.
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        // UNIQUE lets NULL names repeat, so this row cannot collide with a stored setting.
        rc = sqlite3_exec(db_, "INSERT INTO int_parms(vname, val) VALUES(NULL, NULL)", nullptr,
                          nullptr, nullptr);
    }
    *why = sqlite3_errmsg(db_);
    // Some errors end the transaction by themselves, so it is rolled back only if still open. The
    // message was copied before this, since another call on the connection replaces it.
    if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // Extended result codes keep the primary code in their low byte. Other failures, such as a
    // busy file, do not count as refusing writes.
    const int primary = rc & 0xFF;
    return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN;
}

void SettingsStore::SetOpenError(const std::string& why) {
    open_error_ = path_ + ": " + why;
    ReportError(open_error_.c_str());
}

// The error is recorded before closing, and CloseStore leaves open_error_ alone, so OpenError()
// still answers afterwards.
void SettingsStore::Abandon(const std::string& why) {
    SetOpenError(why);
    CloseStore();
}

void SettingsStore::CloseStore() {
    read_only_ = false;
    if (db_ == nullptr) return;
    // Hooks run while db_ is still valid, because they finalize statements that belong to it. A
    // hook must not add or remove hooks, as that would change the vector being walked.
    for (const auto& hook : close_hooks_) hook.second();
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

int SettingsStore::AddCloseHook(std::function<void()> before_close) {
    // Ids start at 1 and are not reused after a removal, so 0 can stand for no hook.
    close_hooks_.emplace_back(++last_hook_, std::move(before_close));
    return last_hook_;
}

void SettingsStore::RemoveCloseHook(int id) {
    std::erase_if(close_hooks_, [id](const auto& hook) { return hook.first == id; });
}

// SQLite refuses VACUUM inside a transaction; ExecStatement then reports the failure and nothing
// is compacted.
void SettingsStore::CompactStore() { ExecStatement("VACUUM"); }

bool SettingsStore::ExecStatement(const std::string& sql) {
    if (db_ == nullptr) return false;
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return true;
    // The user was told once at open that nothing will be saved.
    if (!(read_only_ && (rc & 0xFF) == SQLITE_READONLY)) {
        ReportError(message != nullptr ? message : sqlite3_errmsg(db_));
    }
    sqlite3_free(message);
    return false;
}

// Reads the value as text whatever its column type. False covers a closed store and a failed
// statement as well as a missing key, and the loads answer all of these with their default.
bool SettingsStore::QueryValue(const char* table, const std::string& key, std::string* text) {
    if (db_ == nullptr) return false;
    Statement st(db_, std::string("SELECT val FROM ") + table + " WHERE vname = ?1");
    if (!st.ok()) return false;
    st.BindText(1, key);
    if (st.Step() != SQLITE_ROW) return false;
    const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    // Asked for after the text, so the size is that of the UTF-8 form just produced.
    const int size = sqlite3_column_bytes(st.get(), 0);
    // A NULL value counts as found and becomes empty text, which the number loads turn into 0
    // rather than the default.
    text->assign(chars != nullptr ? chars : "", chars != nullptr ? size : 0);
    return true;
}

int32_t SettingsStore::LoadInt(const std::string& key, int32_t def) {
    std::string text;
    if (QueryValue(kIntTable, key, &text)) return LeadingInt(text);
    SaveInt(key, def);
    return def;
}

// The first load of a missing key returns def as given; later loads return the stored value,
// rounded to six decimals.
float SettingsStore::LoadFloat(const std::string& key, float def) {
    std::string text;
    if (QueryValue(kFloatTable, key, &text)) return LeadingFloat(text);
    SaveFloat(key, def);
    return def;
}

std::string SettingsStore::LoadText(const std::string& key, const std::string& def) {
    std::string text;
    if (QueryValue(kTextTable, key, &text)) return text;
    SaveText(key, def);
    return def;
}

void SettingsStore::SaveInt(const std::string& key, int32_t value) {
    SaveRow(Writable(), kIntTable, key,
            [value](sqlite3_stmt* st) { sqlite3_bind_int(st, 2, value); });
}

void SettingsStore::SaveFloat(const std::string& key, float value) {
    const double stored = RoundToSixDecimals(value);
    SaveRow(Writable(), kFloatTable, key,
            [stored](sqlite3_stmt* st) { sqlite3_bind_double(st, 2, stored); });
}

void SettingsStore::SaveText(const std::string& key, const std::string& value) {
    // Capturing by reference is enough because SaveRow calls the binder before it returns.
    SaveRow(Writable(), kTextTable, key, [&value](sqlite3_stmt* st) {
        sqlite3_bind_text(st, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    });
}

}  // namespace sky
