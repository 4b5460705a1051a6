// skyconsole-cli tiles ... as a separate process in a folder of its own,
// on the settings file there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

Result RunCliIn(const std::filesystem::path& folder, std::vector<std::string> args) {
    return test::RunProgram(SKYCONSOLE_CLI_PATH, std::move(args), {.folder = folder});
}

TEST(TilesCli, ImportListAndExportOnTheFolderSettingsFile) {
    test::TempFolder folder;
    std::vector<std::pair<TileAddress, std::vector<uint8_t>>> tiles;
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y)
            tiles.emplace_back(TileAddress{x, y, 2}, test::NamedTile({x, y, 2}));
    }
    tiles.emplace_back(TileAddress{5, 2, 3}, test::NamedTile({5, 2, 3}));
    ASSERT_TRUE(test::WriteMbtiles(folder.File("in.mbtiles"),
                                   {{"name", "Field survey"}, {"format", "png"}}, tiles));

    const Result imported = RunCliIn(folder.path(), {"tiles", "import", "in.mbtiles"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "Imported 17 tiles from in.mbtiles as map source \"Field survey\"\n");

    const Result list = RunCliIn(folder.path(), {"tiles", "list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out,
              "Built-in: 0 tiles, 0.0 MB (built-in)\n"
              "Field survey: 17 tiles, 0.0 MB (imported)\n");

    // The eastern half of the world at zoom 2 and the one tile of zoom 3.
    const Result exported =
        RunCliIn(folder.path(), {"tiles", "export", "out.mbtiles", "--bounds", "-80,1,80,179",
                                 "--zoom", "2-3", "--source=Field survey"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out, "Exported 9 tiles of \"Field survey\" to out.mbtiles\n");
    const std::string out = folder.File("out.mbtiles");
    EXPECT_EQ(test::Sqlite3Program(out, "SELECT COUNT(*) FROM tiles WHERE zoom_level = 2"), "8\n");
    EXPECT_EQ(test::Sqlite3Program(out,
                                   "SELECT zoom_level, tile_column, tile_row FROM tiles "
                                   "WHERE zoom_level = 3"),
              "3|5|5\n");
    EXPECT_EQ(test::Sqlite3Program(out, "SELECT value FROM metadata WHERE name = 'name'"),
              "Field survey\n");
}

TEST(TilesCli, BadCommandLinesAndFiles) {
    test::TempFolder folder;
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
        {{"tiles", "export", "o.mbtiles", "--bounds", "1,2,3,4", "--zoom", "3", "--source", "X"},
         "skyconsole-cli: no map source is named \"X\" (tiles list shows them)"},
        {{"tiles", "export", "o.mbtiles", "--bounds", "1,2,3,4", "--zoom", "3"},
         "skyconsole-cli: No cached tiles of \"Built-in\" lie there; nothing was written."},
        {{"tiles", "list", "--zoom", "3"},
         "skyconsole-cli: --bounds, --zoom and --source belong to tiles export"},
        {{"tiles", "import", "nothing.mbtiles"},
         "skyconsole-cli: nothing.mbtiles is not a file that can be read."},
        {{"tiles", "remove"}, "skyconsole-cli: unknown command \"tiles remove\""},
    };
    for (const Case& c : cases) {
        const Result r = RunCliIn(folder.path(), c.args);
        EXPECT_EQ(r.status, 2) << c.error;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.error);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "o.mbtiles"));
}

}  // namespace
}  // namespace sky
