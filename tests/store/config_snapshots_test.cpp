// The snapshot table on real SQLite files: rows stored and read back with
// awkward text, trimming that spares marked rows, and a settings file that
// can only be read (with and without the table).
#include "store/config_snapshots.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/settings_store.h"
#include "tests/support/temp_folder.h"
#include "tests/support/without_root.h"

namespace sky {
namespace {

namespace fs = std::filesystem;

// Both times start equal and the id is left alone, because Insert() hands it out; a test that
// compares whole rows must copy it in first.
StoredSnapshot Snapshot(const std::string& board, int64_t taken, const std::string& text) {
    StoredSnapshot s;
    s.board = board;
    s.fw_major = 2;
    s.fw_minor = 0;
    s.fw_build = 6088;
    s.taken_s = taken;
    s.seen_s = taken;
    s.text = text;
    return s;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    // An empty file sets the fail bit on the string stream, but the result is still the right
    // empty string.
    all << in.rdbuf();
    return all.str();
}

TEST(SnapshotTable, RowsComeBackAsStoredAndPerBoard) {
    test::TempFolder folder;
    SettingsStore store(folder.File("tq_data"));
    ASSERT_TRUE(store.OpenStore());
    SnapshotTable table(store);
    EXPECT_TRUE(table.List("unknown board").empty());
    EXPECT_EQ(table.Latest("unknown board"), std::nullopt);

    // Quotes, a semicolon and a NUL byte travel as bound values.
    const std::string odd_board = "b'; DROP TABLE config_snapshots; --";
    // The length is given because a plain C string would end at the NUL, after 11 of the 17
    // characters.
    StoredSnapshot a = Snapshot("unknown board", 100, std::string("line 1\nit's\0 here", 17));
    StoredSnapshot b = Snapshot(odd_board, 200, "other");
    b.mark = "before firmware update";
    b.kept = true;
    const auto id_a = table.Insert(a);
    const auto id_b = table.Insert(b);
    ASSERT_TRUE(id_a && id_b);
    // The returned ids complete the expected rows, so whole structs can be compared.
    a.id = *id_a;
    b.id = *id_b;
    EXPECT_EQ(table.List("unknown board"), std::vector<StoredSnapshot>{a});
    EXPECT_EQ(table.List(odd_board), std::vector<StoredSnapshot>{b});
    EXPECT_EQ(table.Get(*id_b), b);
    EXPECT_EQ(table.Get(*id_b + 100), std::nullopt);

    // Moves the seen time from 100 to 150; the taken time must stay at 100.
    EXPECT_TRUE(table.NoteSeen(*id_a, 150));
    EXPECT_TRUE(table.SetMark(*id_a, "before firmware update to build 6089", true));
    EXPECT_FALSE(table.NoteSeen(*id_b + 100, 1));  // no such row
    const auto latest = table.Latest("unknown board");
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->seen_s, 150);
    EXPECT_EQ(latest->taken_s, 100);
    EXPECT_EQ(latest->mark, "before firmware update to build 6089");
    EXPECT_TRUE(latest->kept);

    // The rows outlive the connection.
    store.CloseStore();
    // The same table object is used after the reopen, so it must not depend on a handle from the
    // closed connection.
    ASSERT_TRUE(store.OpenStore());
    EXPECT_EQ(table.List(odd_board), std::vector<StoredSnapshot>{b});
}

TEST(SnapshotTable, TrimRemovesTheOldestUnmarkedOnly) {
    test::TempFolder folder;
    SettingsStore store(folder.File("tq_data"));
    ASSERT_TRUE(store.OpenStore());
    SnapshotTable table(store);
    for (int i = 0; i < 8; ++i) {
        // The loop index is also the time taken, so c0 is the oldest row and c7 the newest.
        StoredSnapshot s = Snapshot("x", i, "c" + std::to_string(i));
        s.kept = i == 0 || i == 2;  // two taken before updates
        ASSERT_TRUE(table.Insert(s));
    }
    ASSERT_TRUE(table.Insert(Snapshot("y", 50, "other board")));
    // Kept rows count towards the limit. Of eight rows three must go, and with c0 and c2 spared
    // these are c1, c3 and c4.
    EXPECT_EQ(table.Trim("x", 5), 3);
    std::vector<std::string> left;
    for (const StoredSnapshot& s : table.List("x")) left.push_back(s.text);
    EXPECT_EQ(left, (std::vector<std::string>{"c0", "c2", "c5", "c6", "c7"}));
    // Five rows are left, which is exactly the limit, so nothing is removed.
    EXPECT_EQ(table.Trim("x", 5), 0);
    // Kept rows alone beyond the limit: every other row goes, they stay.
    EXPECT_EQ(table.Trim("x", 1), 3);
    // The limit was 1, but c0 and c2 are both kept: c5, c6 and c7 went and two rows remain.
    EXPECT_EQ(table.List("x").size(), 2u);
    EXPECT_EQ(table.List("y").size(), 1u);
}

// History shown, nothing stored, and no error lines beyond the open's one.
TEST(SnapshotTable, ReadOnlyFileShowsItsHistoryAndStoresNothing) {
    for (const bool with_table : {true, false}) {
        SCOPED_TRACE(with_table ? "with the table" : "a file older than the table");
        test::TempFolder folder;
        const std::string path = folder.File("tq_data");
        {
            // The scope ends the setup connection before the file's mode is changed.
            SettingsStore setup(path);
            ASSERT_TRUE(setup.OpenStore());
            // Written in both rounds, so the file has contents even when no SnapshotTable has used
            // it.
            setup.SaveInt("RCrate", 4);
            if (with_table) {
                ASSERT_TRUE(SnapshotTable(setup).Insert(Snapshot("b", 7, "kept text")));
            }
        }
        fs::permissions(path,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        fs::permissions(folder.path(), fs::perms::all);  // the child may be "nobody"
        const std::string before = ReadBytes(path);
        // The results travel back as one string and are judged in this process, where a failed
        // check counts for the test.
        const std::string report = test::RunWithoutRoot([&] {
            // Capture starts before the open so that the open's own error line is counted too.
            testing::internal::CaptureStderr();
            SettingsStore store(path);
            store.OpenStore();
            SnapshotTable table(store);
            std::ostringstream out;
            out << "read_only=" << store.ReadOnly() << " writable=" << table.Writable()
                << " rows=" << table.List("b").size();
            // Printed only when a row exists, which is why the expected text without the table has
            // no such field.
            if (const auto latest = table.Latest("b")) out << " latest=" << latest->text;
            // C++17 evaluates a chain of << from left to right, so the last List() runs after the
            // three attempts to write. Trim with limit 0 would remove the unmarked row if it could
            // write.
            out << " insert=" << table.Insert(Snapshot("b", 9, "new")).has_value()
                << " seen=" << table.NoteSeen(1, 9) << " trim=" << table.Trim("b", 0)
                << " rows_after=" << table.List("b").size();
            const std::string errors = testing::internal::GetCapturedStderr();
            size_t lines = 0;
            // Each search starts one character past the last hit, so every occurrence is counted
            // once.
            for (size_t at = errors.find("SQL error"); at != std::string::npos;
                 at = errors.find("SQL error", at + 1)) {
                ++lines;
            }
            out << " sql_errors=" << lines;
            return out.str();
        });
        // Ends the access given to everyone before the results are checked.
        fs::permissions(folder.path(), fs::perms::owner_all);
        EXPECT_EQ(report, with_table ? "read_only=1 writable=0 rows=1 latest=kept text insert=0 "
                                       "seen=0 trim=0 rows_after=1 sql_errors=1"
                                     : "read_only=1 writable=0 rows=0 insert=0 seen=0 trim=0 "
                                       "rows_after=0 sql_errors=1");
        // Equal bytes show that neither opening the file nor the refused writes touched it.
        EXPECT_EQ(ReadBytes(path), before);
    }
}

}  // namespace
}  // namespace sky
