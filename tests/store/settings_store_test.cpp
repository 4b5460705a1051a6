/*
 * Checks the settings store against a real SQLite file in a temporary folder, from the tables made
 * at the first open to what happens when opening fails. The fixture opens a fresh store for each
 * of its tests; a test then saves and loads through the store and, where the stored form matters,
 * reads the rows directly on the same connection. Tests about the file itself close the store
 * first, so that its bytes can be compared or the file reopened. The two failure tests build their
 * own store, because the fixture requires a successful open.
 */
#include "store/settings_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace sky {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.OpenStore()) << store.OpenError(); }

    // Runs a query on the store's connection and returns the first column of
    // every row as text.
    std::vector<std::string> Query(const std::string& sql) {
        std::vector<std::string> rows;
        sqlite3_stmt* st = nullptr;
        // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failed
        // prepare st is null, stepping it gives no row, and the result is empty.
        EXPECT_EQ(sqlite3_prepare_v2(store.Connection(), sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // SQLite converts numbers to text here, so integer columns compare as strings. The
            // pointer holds only until the next step, hence the copy; NULL becomes "", the same as
            // an empty text.
            const auto* text = sqlite3_column_text(st, 0);
            rows.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
        }
        sqlite3_finalize(st);
        return rows;
    }

    // Declared before the store, which takes its path from it and is destroyed first.
    test::TempFolder folder;
    SettingsStore store{folder.File("tq_data")};
};

TEST_F(SettingsStoreTest, FirstOpenCreatesFiveTablesAndFourIndexes) {
    EXPECT_EQ(Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                    "'sqlite_%' ORDER BY name"),
              (std::vector<std::string>{"float_parms", "gmap_sat", "gmap_tiles", "int_parms",
                                        "text_parms"}));
    EXPECT_EQ(Query("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' "
                    "ORDER BY name"),
              (std::vector<std::string>{"idx_gmap_sat", "idx_gmap_sat_id", "idx_gmap_tiles",
                                        "idx_gmap_tiles_id"}));
}

TEST_F(SettingsStoreTest, ReopeningKeepsEverySetting) {
    store.SaveInt("RCrate", 4);
    store.SaveFloat("Map_home_lat", 12.5f);
    store.SaveText("FG_PATH", "/opt/FlightGear");
    store.CloseStore();
    ASSERT_TRUE(store.OpenStore());
    EXPECT_EQ(store.LoadInt("RCrate", 0), 4);
    EXPECT_EQ(store.LoadFloat("Map_home_lat", 0), 12.5f);
    EXPECT_EQ(store.LoadText("FG_PATH", ""), "/opt/FlightGear");
}

TEST_F(SettingsStoreTest, OpeningAnExistingFileChangesNothingInIt) {
    store.SaveInt("RCrate", 4);
    store.CloseStore();
    const std::string before = ReadFile(folder.File("tq_data"));
    ASSERT_TRUE(store.OpenStore());  // the write check at open is taken back
    EXPECT_FALSE(store.ReadOnly());
    store.CloseStore();
    // SQLite updates a change counter in the file header when it commits a change, so even
    // rewriting the same values would alter these bytes.
    EXPECT_EQ(ReadFile(folder.File("tq_data")), before);
    EXPECT_FALSE(std::filesystem::exists(folder.File("tq_data-journal")));
}

TEST_F(SettingsStoreTest, LoadOfMissingKeyWritesAndReturnsItsDefault) {
    EXPECT_EQ(store.LoadInt("Roll trim", -120), -120);
    EXPECT_EQ(store.LoadFloat("Map_home_lon", 73.42785645f), 73.42785645f);
    EXPECT_EQ(store.LoadText("FG_PATH", ".\\"), ".\\");
    EXPECT_EQ(Query("SELECT val FROM int_parms WHERE vname = 'Roll trim'"),
              std::vector<std::string>{"-120"});
    EXPECT_EQ(Query("SELECT val FROM float_parms WHERE vname = 'Map_home_lon'"),
              std::vector<std::string>{"73.427856"});
    EXPECT_EQ(Query("SELECT val FROM text_parms WHERE vname = 'FG_PATH'"),
              std::vector<std::string>{".\\"});
    // The stored value wins over a different default from now on.
    EXPECT_EQ(store.LoadInt("Roll trim", 7), -120);
}

// Int and text settings live in separate tables, so one key can hold a value in both, and saving
// one leaves the other alone.
TEST_F(SettingsStoreTest, SavingTwiceKeepsOneRowWithTheSecondValue) {
    store.SaveInt("Logfile_num", 1);
    store.SaveInt("Logfile_num", 2);
    store.SaveText("Logfile_num", "a");
    store.SaveText("Logfile_num", "b");
    EXPECT_EQ(Query("SELECT val FROM int_parms WHERE vname = 'Logfile_num'"),
              std::vector<std::string>{"2"});
    EXPECT_EQ(Query("SELECT val FROM text_parms WHERE vname = 'Logfile_num'"),
              std::vector<std::string>{"b"});
}

TEST_F(SettingsStoreTest, KeysAndTextsAreStoredExactly) {
    // Pasted into the SQL text as it stands, the quote in o'brien would end the literal early and
    // the rest would be parsed as SQL.
    const std::string path = "/home/o'brien/FlightGear'); DROP TABLE text_parms; --";
    store.SaveText("FG_PATH", path);
    store.SaveInt("it's a key", 3);
    // The length 3 keeps what follows the NUL in the value; without it the string would be just
    // "a".
    store.SaveText("with\0nul", std::string("a\0b", 3));
    EXPECT_EQ(store.LoadText("FG_PATH", ""), path);
    EXPECT_EQ(store.LoadInt("it's a key", 0), 3);
    EXPECT_EQ(store.LoadText("with\0nul", ""), std::string("a\0b", 3));
    EXPECT_EQ(store.LoadText("fg_path", "case"), "case");  // keys are case-sensitive
}

TEST_F(SettingsStoreTest, FloatsAreStoredRoundedToSixDecimals) {
    store.SaveFloat("Map_home_lat", 55.02286148f);
    EXPECT_EQ(Query("SELECT val FROM float_parms WHERE vname = 'Map_home_lat'"),
              std::vector<std::string>{"55.022861"});
    EXPECT_EQ(store.LoadFloat("Map_home_lat", 0), 55.022861f);
    // Less than half of 0.000001, so it rounds to 0.000000. Loading with a default of 1 shows that
    // the 0 comes from a stored row.
    store.SaveFloat("tiny", 0.0000004f);
    EXPECT_EQ(store.LoadFloat("tiny", 1), 0.0f);
}

// A stored text without a leading number gives 0, not the default 55, which is kept for missing
// rows. Integers beyond 32 bits stop at the limits, so 99999999999 loads as 2147483647, while the
// float keeps its size; "+3.75x" gives 3 and 3.75.
TEST_F(SettingsStoreTest, StoredTextsConvertByTheirLeadingNumber) {
    struct Case {
        const char* stored;
        int32_t as_int;
        float as_float;
    };
    const Case cases[] = {
        {"abc", 0, 0.0f},
        {"", 0, 0.0f},
        {"12abc", 12, 12.0f},
        {"-7", -7, -7.0f},
        {"+3.75x", 3, 3.75f},
        {"7 kg", 7, 7.0f},
        {"inf", 0, 0.0f},
        {"99999999999", 2147483647, 99999999999.0f},
        {"-99999999999", -2147483647 - 1, -99999999999.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(
            store.ExecStatement("INSERT OR REPLACE INTO int_parms(vname, val) VALUES('k', '" +
                                std::string(c.stored) + "')"));
        ASSERT_TRUE(
            store.ExecStatement("INSERT OR REPLACE INTO float_parms(vname, val) VALUES('k', '" +
                                std::string(c.stored) + "')"));
        EXPECT_EQ(store.LoadInt("k", 55), c.as_int);
        EXPECT_EQ(store.LoadFloat("k", 55), c.as_float);
    }
}

TEST_F(SettingsStoreTest, FailedStatementIsSwallowedAndReported) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.ExecStatement("INSERT INTO no_such_table VALUES(1)"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SQL error: no such table: no_such_table\n");
    EXPECT_EQ(store.LoadInt("still works", 5), 5);
}

TEST_F(SettingsStoreTest, CompactKeepsTheSettings) {
    store.SaveInt("a", 1);
    store.CompactStore();
    EXPECT_EQ(store.LoadInt("a", 0), 1);
}

TEST_F(SettingsStoreTest, TwoThreadsShareTheConnection) {
    // Nonzero means SQLite was built with its mutexes, without which one connection cannot be
    // shared by threads.
    ASSERT_NE(sqlite3_threadsafe(), 0);
    auto writer = [this](const std::string& prefix) {
        for (int i = 0; i < 100; ++i) store.SaveInt(prefix + std::to_string(i), i);
    };
    std::thread other(writer, "worker ");
    writer("window ");
    other.join();
    // The prefixes keep the keys apart, so 2 * 100 saves make 200 rows; a lost save would give
    // fewer.
    EXPECT_EQ(Query("SELECT count(*) FROM int_parms"), std::vector<std::string>{"200"});
}

TEST(SettingsStoreFailure, MissingFolderGivesDefaultsAndAnError) {
    test::TempFolder folder;
    SettingsStore store(folder.File("no such folder/tq_data"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.OpenStore());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("SQL error: "), std::string::npos);
    EXPECT_FALSE(store.IsOpen());
    EXPECT_NE(store.OpenError().find("no such folder/tq_data"), std::string::npos);
    // Has no effect without a database: the load below returns its own default 2, not 4.
    store.SaveInt("RCrate", 4);
    EXPECT_EQ(store.LoadInt("RCrate", 2), 2);
    EXPECT_EQ(store.LoadText("FG_PATH", "x"), "x");
    EXPECT_FALSE(std::filesystem::exists(folder.File("no such folder")));
}

TEST(SettingsStoreFailure, FileThatIsNoDatabaseIsLeftUntouched) {
    test::TempFolder folder;
    const std::string path = folder.File("tq_data");
    const std::string content(4096, 'x');
    // The unnamed stream is closed at the end of this statement, so all 4096 bytes are in the file
    // before the store opens it.
    std::ofstream(path, std::ios::binary) << content;
    SettingsStore store(path);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.OpenStore());
    testing::internal::GetCapturedStderr();
    EXPECT_NE(store.OpenError().find("not a database"), std::string::npos) << store.OpenError();
    // The calls from here to CloseStore must all leave the file alone, although its permissions
    // would allow a write.
    store.SaveText("FG_PATH", "y");
    EXPECT_EQ(store.LoadFloat("Map_home_lat", 1.5f), 1.5f);
    store.CompactStore();
    store.CloseStore();
    EXPECT_EQ(ReadFile(path), content);
}

}  // namespace
}  // namespace sky
