/*
 * Writes an elevation tile into a temporary folder and builds a mission whose points all lie
 * inside that tile, so a profile of it can take its heights from the one file.
 */
#pragma once
// A folder holding one 1 arc-second tile of rolling hills (N55E073), and a
// mission of 199 navpoints criss-crossing it, about 1.5 km apart.

#include <cmath>
#include <vector>

#include "mission/lat_lon.h"
#include "mission/mission_item.h"
#include "tests/support/elevation_tiles.h"
#include "tests/support/temp_folder.h"

namespace sky::bench {

struct TerrainFixture {
    TerrainFixture() {
        test::WriteBytes(folder.File("N55E073.hgt"),
                         test::ElevationTileBytes(3601, [](size_t r, size_t c) {
                             // The two waves keep heights between 200 - 80 - 60 = 60 and 200 + 80
                             // + 60 = 340.
                             return static_cast<int16_t>(200 + 80 * std::sin(r * 0.01) +
                                                         60 * std::cos(c * 0.013));
                         }));
        for (int i = 0; i < 199; ++i) {
            // Integer division makes rows of 20 points: i = 45 is row 2, column 5. The last row
            // and column reach about 55.33 and 73.56, still within the tile.
            const double lat = 55.2 + 0.0135 * (i / 20) + 0.004 * (i % 3);
            const double lon = 73.1 + 0.024 * (i % 20);
            lines.push_back({.command = console::mission::kGotoNavpoint,
                             .p1 = static_cast<int32_t>(std::lround(lat * 1e7)),
                             .p2 = static_cast<int32_t>(std::lround(lon * 1e7)),
                             .p3 = static_cast<int16_t>(150 + i % 50)});
        }
        lines.push_back(console::mission::EndMarker());
    }
    test::TempFolder folder;
    std::vector<console::TMissionItem> lines;
    const console::TLatLon home{55.2, 73.1};
};

}  // namespace sky::bench
