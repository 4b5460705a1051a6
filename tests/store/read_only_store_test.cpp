// A settings file that can only be read, on real files. Permission bits do
// not stop root, so each case runs in a child process that gives up root
// first; run by an ordinary user, the child keeps its identity.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "store/settings_store.h"
#include "tests/support/temp_folder.h"
#include "tests/support/without_root.h"

namespace sky {
namespace {

namespace fs = std::filesystem;

using test::RunWithoutRoot;

// A file that cannot be opened reads as an empty string, so the case without a file compares empty
// with empty; the list of names is what catches a file created there.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Hidden files and SQLite's journals are listed too, so anything left beside the database shows as
// a difference.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

int64_t CountRows(sqlite3* db, const char* table) {
    sqlite3_stmt* st = nullptr;
    // Stays -1 when the statement fails, which keeps a failed query apart from an empty table's 0.
    int64_t rows = -1;
    // Appended, not std::string(...) + table: GCC 12 reports a false -Warray-bounds there.
    std::string sql = "SELECT count(*) FROM ";
    // A table name cannot be bound as a statement parameter, so it becomes part of the text; pass
    // fixed names only.
    sql += table;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        rows = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    return rows;
}

// What a station start and close do with the store, as one line: the open's
// answer, a stored and a missing setting, a save, the tiles, and how many
// "SQL error" lines all of it printed.
std::string UseStore(const std::string& path) {
    // The capture starts before the store exists and ends after it is closed, so the error lines
    // of every step in between are counted.
    testing::internal::CaptureStderr();
    SettingsStore store(path);
    std::ostringstream report;
    // The chain relies on C++17 evaluating the operands of << from left to right: OpenStore must
    // run before ReadOnly, IsOpen and OpenError are asked.
    report << "saves=" << store.OpenStore() << " read_only=" << store.ReadOnly()
           << " open=" << store.IsOpen() << " error=" << !store.OpenError().empty();
    report << " RCrate=" << store.LoadInt("RCrate", 2) << " missing=" << store.LoadInt("New", 9);
    store.SaveInt("RCrate", 8);
    store.SaveText("FG_PATH", "/opt/fg");
    store.SaveFloat("Map_home_lat", 1.5f);
    // Gives 8 where the save reached the file, 4 where only the old row can be read, and 2, the
    // default, where no database is open.
    report << " after_save=" << store.LoadInt("RCrate", 2)
           << " tiles=" << (store.IsOpen() ? CountRows(store.Connection(), "gmap_sat") : -1);
    // Runs after the tiles are counted. Where the store can write, this empties the table;
    // elsewhere it must neither change the file nor add an error line to the one from opening.
    store.ExecStatement("DELETE FROM gmap_sat");
    store.CompactStore();
    store.CloseStore();
    const std::string errors = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    // Searching on from at + 1 steps past the match just found; from at it would find the same one
    // for ever.
    for (size_t at = errors.find("SQL error: "); at != std::string::npos;
         at = errors.find("SQL error: ", at + 1)) {
        ++lines;
    }
    report << " sql_errors=" << lines;
    return report.str();
}

struct Case {
    const char* name;
    bool file_exists;
    fs::perms file_mode;
    fs::perms folder_mode;
    const char* report;
    bool file_unchanged;
};

TEST(ReadOnlyStore, StoredSettingsAndTilesAreReadAndNothingIsWritten) {
    const auto rw = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                    fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    const auto ro = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const auto folder_rw = fs::perms::all;
    // The execute bits let the child reach the file by its path, while the missing write bits stop
    // it from creating one, including the journal SQLite needs for a write. Hence "read-only
    // folder" expects read_only=1 although the file itself is writable.
    const auto folder_ro =
        ro | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    const Case cases[] = {
        {"writable", true, rw, folder_rw,
         "saves=1 read_only=0 open=1 error=0 RCrate=4 missing=9 after_save=8 tiles=1 sql_errors=0",
         false},
        {"read-only file", true, ro, folder_rw,
         "saves=0 read_only=1 open=1 error=1 RCrate=4 missing=9 after_save=4 tiles=1 sql_errors=1",
         true},
        {"read-only folder", true, rw, folder_ro,
         "saves=0 read_only=1 open=1 error=1 RCrate=4 missing=9 after_save=4 tiles=1 sql_errors=1",
         true},
        {"missing file in a read-only folder", false, rw, folder_ro,
         "saves=0 read_only=0 open=0 error=1 RCrate=2 missing=9 after_save=2 tiles=-1 "
         "sql_errors=1",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const std::string path = folder.File("tq_data");
        if (c.file_exists) {
            SettingsStore setup(path);
            ASSERT_TRUE(setup.OpenStore()) << setup.OpenError();
            setup.SaveInt("RCrate", 4);
            ASSERT_TRUE(setup.ExecStatement(
                "INSERT INTO gmap_sat(x, y, z, jpgdata) VALUES(5, 3, 3, x'FFD8FFE0')"));
            setup.CloseStore();
            fs::permissions(path, c.file_mode);
        }
        const std::string before = ReadBytes(path);
        const std::set<std::string> names = Names(folder.path());
        fs::permissions(folder.path(), c.folder_mode);

        EXPECT_EQ(RunWithoutRoot([&] { return UseStore(path); }), c.report);

        // Gives the folder's owner write permission back, without which an ordinary user could not
        // delete the files in it.
        fs::permissions(folder.path(), fs::perms::owner_all);
        EXPECT_EQ(Names(folder.path()), names);  // no file created, no journal left
        if (c.file_unchanged) {
            EXPECT_EQ(ReadBytes(path), before);
        }
    }
}

TEST(ReadOnlyStore, MessageNamesTheFileOnce) {
    test::TempFolder folder;
    const std::string path = folder.File("tq_data");
    {
        SettingsStore setup(path);
        ASSERT_TRUE(setup.OpenStore());
    }
    fs::permissions(path, fs::perms::owner_read | fs::perms::others_read);
    fs::permissions(folder.path(), fs::perms::all);
    const std::string report = RunWithoutRoot([&] {
        testing::internal::CaptureStderr();
        SettingsStore store(path);
        store.OpenStore();
        std::string printed = testing::internal::GetCapturedStderr();
        return store.OpenError() + "|" + printed;
    });
    fs::permissions(folder.path(), fs::perms::owner_all);
    // The text in brackets is SQLite's own message for a write to a read-only database. Comparing
    // whole strings proves that the path occurs once in OpenError and once in the printed line.
    const std::string error = path + ": can only be read (attempt to write a readonly database)";
    EXPECT_EQ(report, error + "|SQL error: " + error + "\n");
}

}  // namespace
}  // namespace sky
