// skyconsole-cli tiles ... as a separate process in a folder of its own,
// on the settings file there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "store/map_sources.h"
#include "store/settings_store.h"
#include "store/tile_cache.h"
#include "tests/support/mbtiles_file.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace sky {
namespace {

using Result = test::ProgramRun;

// Runs the program with the given folder as its working directory. Relative names such as
// in.mbtiles, and the settings file tq_data, are therefore looked up there, and successive calls
// with one folder see what the earlier ones stored.
Result RunCliIn(const std::filesystem::path& folder, std::vector<std::string> args) {
    return test::RunProgram(SKYCONSOLE_CLI_PATH, std::move(args), {.folder = folder});
}

TEST(TilesCli, ImportListAndExportOnTheFolderSettingsFile) {
    test::TempFolder folder;
    std::vector<std::pair<TileAddress, std::vector<uint8_t>>> tiles;
    // Zoom 2 has 4 x 4 tiles, so these 16 cover the whole world; the one of zoom 3 below makes 17.
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y)
            tiles.emplace_back(TileAddress{x, y, 2}, test::NamedTile({x, y, 2}));
    }
    tiles.emplace_back(TileAddress{5, 2, 3}, test::NamedTile({5, 2, 3}));
    ASSERT_TRUE(test::WriteMbtiles(folder.File("in.mbtiles"),
                                   {{"name", "Field survey"}, {"format", "png"}}, tiles));

    const Result imported = RunCliIn(folder.path(), {"tiles", "import", "in.mbtiles"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    // The source takes its name from the metadata in the file, not from the file name.
    EXPECT_EQ(imported.out, "Imported 17 tiles from in.mbtiles as map source \"Field survey\"\n");

    // Listing needs a settings file, and the folder began empty, so this also shows that the
    // import made one. 15.3 kB over 17 tiles is about 900 bytes each; a change to the size of the
    // NamedTile images changes this text.
    const Result list = RunCliIn(folder.path(), {"tiles", "list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out,
              "Built-in: 0 tiles, 0.0 kB (built-in)\n"
              "Field survey: 17 tiles, 15.3 kB (imported)\n");

    // The eastern half of the world at zoom 2 and the one tile of zoom 3.
    const Result exported =
        RunCliIn(folder.path(), {"tiles", "export", "out.mbtiles", "--bounds", "-80,1,80,179",
                                 "--zoom", "2-3", "--source=Field survey"});
    // Bounds run S,W,N,E. Longitudes 1 to 179 touch columns 2 and 3 of zoom 2, and latitudes -80
    // to 80 touch its 4 rows, giving 8 tiles. Tile 5,2 of zoom 3 spans 45 to 90 degrees east and
    // makes 9. The bounds value starts with a minus sign and must still be read as a value, not as
    // an option.
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out, "Exported 9 tiles of \"Field survey\" to out.mbtiles\n");
    const std::string out = folder.File("out.mbtiles");
    EXPECT_EQ(test::Sqlite3Program(out, "SELECT COUNT(*) FROM tiles WHERE zoom_level = 2"), "8\n");
    // MBTiles counts rows from the south while TileAddress counts from the north: y = 2 at zoom 3
    // becomes 2^3 - 1 - 2 = 5.
    EXPECT_EQ(test::Sqlite3Program(out,
                                   "SELECT zoom_level, tile_column, tile_row FROM tiles "
                                   "WHERE zoom_level = 3"),
              "3|5|5\n");
    EXPECT_EQ(test::Sqlite3Program(out, "SELECT value FROM metadata WHERE name = 'name'"),
              "Field survey\n");
}

TEST(TilesCli, BadCommandLinesAndFiles) {
    test::TempFolder folder;
    // Only the first line of standard error is compared, so text after it may change freely. The
    // range 9-3 has both ends within 1 to 20 and is refused because it runs backwards.
    struct Case {
        std::vector<std::string> args;
        std::string error;  // the first line on standard error
    } cases[] = {
        {{"tiles"}, "skyconsole-cli: tiles needs a command: import, export or list"},
        {{"tiles", "import"}, "skyconsole-cli: tiles import needs a file"},
        {{"tiles", "export", "o.mbtiles", "--zoom", "3"},
         "skyconsole-cli: tiles export needs --bounds S,W,N,E and --zoom A-B"},
        {{"tiles", "export", "o.mbtiles", "--bounds", "1,2,3", "--zoom", "3"},
         "skyconsole-cli: --bounds needs four numbers: S,W,N,E"},
        {{"tiles", "export", "o.mbtiles", "--bounds", "1,2,3,4", "--zoom", "9-3"},
         "skyconsole-cli: --zoom needs levels A-B within 1 to 20, such as 12-16"},

        {{"tiles", "list", "--zoom", "3"},
         "skyconsole-cli: --bounds, --zoom and --source belong to tiles export"},
        {{"tiles", "import", "nothing.mbtiles"},
         "skyconsole-cli: nothing.mbtiles is not a file that can be read."},
        {{"tiles", "remove"}, "skyconsole-cli: unknown command \"tiles remove\""},
    };
    for (const Case& c : cases) {
        const Result r = RunCliIn(folder.path(), c.args);
        EXPECT_EQ(r.status, 2) << c.error;
        // Without a newline, find gives npos and substr then takes the whole text, so a one-line
        // message without an ending still compares.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.error);
        EXPECT_EQ(r.out, "");
    }
    // Three of the rows name o.mbtiles as output; one check after the loop covers them all.
    EXPECT_FALSE(std::filesystem::exists(folder / "o.mbtiles"));
}

TEST(TilesCli, ListAndExportReadAnExistingSettingsFileOnly) {
    test::TempFolder folder;
    // Both command lines are well formed, so the absent settings file is the only reason to refuse
    // them. args[1], "list" or "export", labels a failure.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"tiles", "list"},
          std::vector<std::string>{"tiles", "export", "o.mbtiles", "--bounds", "1,2,3,4", "--zoom",
                                   "3"}}) {
        const Result r = RunCliIn(folder.path(), args);
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_EQ(r.err, "skyconsole-cli: there is no settings database \"tq_data\"\n");
        // SQLite creates an absent database when it is opened in its default mode, so a command
        // that only reads must not leave a new tq_data behind.
        EXPECT_FALSE(std::filesystem::exists(folder / "tq_data")) << args[1];
    }
    // With one, as before.
    {
        // The inner block destroys the store before the program is started on the same file.
        SettingsStore store(folder.File("tq_data"));
        ASSERT_TRUE(store.OpenStore());
    }
    // A single level is accepted for --zoom. The first run fails on the source name; the second
    // names no source and falls back to "Built-in", which has no tiles to export.
    const Result cases[] = {RunCliIn(folder.path(), {"tiles", "export", "o.mbtiles", "--bounds",
                                                     "1,2,3,4", "--zoom", "3", "--source", "X"}),
                            RunCliIn(folder.path(), {"tiles", "export", "o.mbtiles", "--bounds",
                                                     "1,2,3,4", "--zoom", "3"})};
    EXPECT_EQ(cases[0].err,
              "skyconsole-cli: no map source is named \"X\" (tiles list shows them)\n");
    EXPECT_EQ(cases[1].err,
              "skyconsole-cli: No cached tiles of \"Built-in\" lie there; nothing was written.\n");
    EXPECT_EQ(cases[1].status, 2);
}

TEST(TilesCli, ADamagedFileIsRefusedAndOddTilesAreDescribed) {
    test::TempFolder folder;
    std::vector<std::pair<TileAddress, std::vector<uint8_t>>> tiles;
    // i % 64 and i / 64 give each tile its own address, up to row 46. The number matters: the file
    // has to reach beyond the bytes overwritten below, which end at 4096 x 410 = 1,679,360.
    for (int i = 0; i < 3000; ++i) {
        const TileAddress t{i % 64, i / 64, 12};
        tiles.emplace_back(t, test::NamedTile(t));
    }
    const std::string damaged = folder.File("damaged.mbtiles");
    ASSERT_TRUE(test::WriteMbtiles(damaged, {{"name", "Field"}}, tiles));
    {
        // Opening with both in and out keeps the existing content; out alone would truncate the
        // file. The block closes the stream, so the zeros are on disk before the import reads
        // them.
        std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
        const std::vector<char> zeros(4096 * 10, 0);
        // The zeros start 1,638,400 bytes in, so the database header stays intact and the file
        // still opens as SQLite. The damage shows only when the pages in the middle are read.
        f.seekp(4096 * 400);
        f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    const Result r = RunCliIn(folder.path(), {"tiles", "import", "damaged.mbtiles"});
    // A damaged file gives status 1, whereas a wrong command line or an unreadable file name gives
    // 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "skyconsole-cli: damaged.mbtiles is damaged (database disk image is malformed); "
              "nothing was imported.\n");
    EXPECT_EQ(r.out, "");
    // The tiles ahead of the damage must not remain as a source: an import that fails part way
    // counts as none.
    EXPECT_EQ(RunCliIn(folder.path(), {"tiles", "list"}).out,
              "Built-in: 0 tiles, 0.0 kB (built-in)\n");

    const std::string odd = folder.File("odd.mbtiles");
    ASSERT_TRUE(
        test::WriteMbtiles(odd, {{"name", "Odd"}}, {{{1, 1, 2}, test::NamedTile({1, 1, 2})}}));
    // The order of the statements matters. The first copies the single good tile under zoom 2.7;
    // were the text row inserted before it, the SELECT would copy two rows and the skip counts
    // below would change.
    EXPECT_EQ(test::Sqlite3Program(odd,
                                   "INSERT INTO tiles SELECT 2.7, 1, 1, tile_data FROM tiles; "
                                   "INSERT INTO tiles VALUES(2, 0, 0, 'text')"),
              "");
    const Result imported = RunCliIn(folder.path(), {"tiles", "import", "odd.mbtiles"});
    // Skipped tiles do not make the import fail; they are counted by reason beside the one good
    // tile.
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out,
              "Imported 1 tiles from odd.mbtiles as map source \"Odd\"; 1 skipped (not 256 x 256 "
              "PNG or JPEG tiles); 1 skipped (zoom, column or row not a whole number in range)\n");
}

// kill -9 part way: the partial source is never listed, and the next import
// of the file leaves one source and one area.
TEST(TilesCli, AKilledImportLeavesNoPartialSource) {
    test::TempFolder folder;
    std::vector<std::pair<TileAddress, std::vector<uint8_t>>> tiles;
    // 20,000 tiles keep the import running long enough to be caught part way; at 256 to a row they
    // fill rows 0 to 78 without a duplicate.
    for (int i = 0; i < 20000; ++i) {
        const TileAddress t{i % 256, i / 256, 12};
        tiles.emplace_back(t, test::NamedTile(t));
    }
    ASSERT_TRUE(test::WriteMbtiles(folder.File("big.mbtiles"), {{"name", "Big"}}, tiles));
    const std::string data = folder.File("tq_data");
    // Forked by hand because RunCliIn returns only once the program has ended, and this test needs
    // its pid while it runs.
    const pid_t pid = fork();
    if (pid == 0) {
        // Changes the folder of the child only. _exit skips the exit handlers and buffered output
        // inherited from the test process.
        if (chdir(folder.path().c_str()) != 0) _exit(127);
        execl(SKYCONSOLE_CLI_PATH, SKYCONSOLE_CLI_PATH, "tiles", "import", "big.mbtiles",
              static_cast<char*>(nullptr));
        // Reached only if execl fails, since on success it does not return.
        _exit(127);
    }
    // Must come before the kill: fork gives -1 on failure, and kill(-1, SIGKILL) would signal
    // every process this user may signal.
    ASSERT_GT(pid, 0);
    // Until some tiles are in (a few thousand of the 20,000).
    bool part_way = false;
    // Gives up after 20,000 rounds, at least 40 seconds of sleeping. A count seen from this second
    // process consists of committed rows, so the kill really leaves tiles in the database.
    for (int i = 0; i < 20000 && !part_way; ++i) {
        const std::string n = test::Sqlite3Program(data, "SELECT COUNT(*) FROM source_tiles");
        // While the table is absent or the database is locked, the answer may be empty or an error
        // text. The digit check keeps std::stoi from throwing on it.
        part_way =
            !n.empty() && std::isdigit(static_cast<unsigned char>(n[0])) && std::stoi(n) >= 2000;
        if (!part_way) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Kill and wait come before the assertions, so a failed one leaves no running import or
    // zombie. The pid cannot be reused before waitpid collects it.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(part_way);
    // Tells a killed import from one that finished first, which would make the checks below
    // meaningless.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the import ended before it could be killed";
    EXPECT_EQ(RunCliIn(folder.path(), {"tiles", "list"}).out,
              "Built-in: 0 tiles, 0.0 kB (built-in)\n");

    // The first round has to cope with the leftovers of the killed import, the second with a
    // complete source of the same file.
    for (int i = 0; i < 2; ++i) {
        const Result again = RunCliIn(folder.path(), {"tiles", "import", "big.mbtiles"});
        EXPECT_EQ(again.status, 0) << again.err;
    }
    EXPECT_EQ(RunCliIn(folder.path(), {"tiles", "list"}).out,
              "Built-in: 0 tiles, 0.0 kB (built-in)\nBig: 20,000 tiles, 18.0 MB (imported)\n");
    // Tiles left over or added twice would push the counts above 20,000, even where the list looks
    // right.
    EXPECT_EQ(test::Sqlite3Program(data,
                                   "SELECT (SELECT COUNT(*) FROM offline_areas), (SELECT COUNT(*) "
                                   "FROM offline_area_tiles), (SELECT COUNT(*) FROM source_tiles)"),
              "1|20000|20000\n");
}

}  // namespace
}  // namespace sky
