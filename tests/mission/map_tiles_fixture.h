#pragma once
// What the map of the mission window needs in a test: a settings store (open
// on a real file, or left closed so that no tile is ever found), its tile
// cache and a downloader whose firmware file lands in a temp folder and whose
// tile backoff goes by a clock the test steps.

#include <chrono>
#include <string>

#include "mission/map_panel.h"
#include "platform/tile_downloader.h"
#include "store/settings_store.h"
#include "store/tile_cache.h"
#include "tests/support/temp_folder.h"

namespace sky::console::test {

struct MapTilesFixture {
    ::sky::test::TempFolder files;
    SettingsStore store{files.File("tq_data")};
    TileCache cache{store};
    // Read by the downloader only between transfers or at their end.
    std::chrono::steady_clock::time_point now =
        std::chrono::steady_clock::time_point{} + std::chrono::hours(1000);
    TileDownloader downloader{cache, files.File("6a2d7f48.bin"), {}, kFirmwareTransferLimits,
                              [this] { return now; }};
    int compactions = 0;

    TMapTiles Tiles() {
        return TMapTiles{cache, downloader, [this] {
                             ++compactions;
                             store.CompactStore();
                         }};
    }
};

}  // namespace sky::console::test
