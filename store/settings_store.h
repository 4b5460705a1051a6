#pragma once
// The settings and tile database "tq_data": one SQLite connection for the
// whole run, opened in serialized mode so the tile download thread can use it
// alongside the window thread. Settings are typed key/value rows; every value
// and key is passed to the engine as a bound parameter.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "store/settings_access.h"

struct sqlite3;

namespace sky {

class SettingsStore : public SettingsAccess {
public:
    static constexpr const char* kDefaultFile = "tq_data";

    explicit SettingsStore(std::string path = kDefaultFile);
    ~SettingsStore() override;
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Opens or creates the file and runs the schema. Returns false when
    // settings cannot be saved; OpenError() then says why, once. A file that
    // can only be read (read-only file or folder, write-protected medium)
    // stays open for reading: ReadOnly() is true, stored settings and tiles
    // are used, and every write is refused quietly (a load of a missing key
    // returns its default without writing it). Any other failure (the file
    // cannot be created, or is not a database) closes the connection: the
    // store works on defaults and never touches the file.
    bool OpenStore();
    void CloseStore();
    // VACUUM.
    void CompactStore();
    // Runs one statement that returns no rows. A failure is written to
    // standard error as "SQL error: <message>" and otherwise swallowed; a
    // write refused by a read-only store is not reported.
    bool ExecStatement(const std::string& sql);

    bool IsOpen() const { return db_ != nullptr; }
    // Open for reading only: settings will not be saved.
    bool ReadOnly() const { return read_only_; }
    // Why OpenStore returned false (empty after a good open).
    const std::string& OpenError() const { return open_error_; }
    // The shared connection for the tile cache; null while closed, and
    // read-only while ReadOnly() (tiles are read, none can be stored).
    sqlite3* Connection() const { return db_; }
    // Runs before_close each time the connection is about to close (CloseStore,
    // a reopen, the destructor), so that statements kept prepared on it are
    // finalized first. Returns the id for RemoveCloseHook.
    int AddCloseHook(std::function<void()> before_close);
    void RemoveCloseHook(int id);

    int32_t LoadInt(const std::string& key, int32_t def) override;
    float LoadFloat(const std::string& key, float def) override;
    std::string LoadText(const std::string& key, const std::string& def) override;
    void SaveInt(const std::string& key, int32_t value) override;
    void SaveFloat(const std::string& key, float value) override;
    void SaveText(const std::string& key, const std::string& value) override;

private:
    bool QueryValue(const char* table, const std::string& key, std::string* text);
    // The connection for saves: null while closed or read-only, so a save
    // (and the default a load writes) is refused without a statement.
    sqlite3* Writable() const { return read_only_ ? nullptr : db_; }
    bool RefusesWrites(std::string* why);
    void SetOpenError(const std::string& why);
    void Abandon(const std::string& why);

    std::string path_;
    sqlite3* db_ = nullptr;
    bool read_only_ = false;
    std::string open_error_;
    std::vector<std::pair<int, std::function<void()>>> close_hooks_;
    int last_hook_ = 0;
};

// The text-to-number rules of a load: the leading decimal number of the text
// (optional sign, then digits), 0 when there is none; integers saturate at the
// 32-bit limits.
int32_t LeadingInt(const std::string& text);
float LeadingFloat(const std::string& text);
// A float as stored: rounded to six decimal places.
double RoundToSixDecimals(float value);

}  // namespace sky
