#include "mission/view_slots.h"

#include <gtest/gtest.h>

namespace sky::console {
namespace {

TEST(ViewTiles, ScanOrderSlotsAndPlaces) {
    // Centre pixel (1000, 600) at zoom 3: centre tile (3, 2), 232 and 88
    // pixels into it.
    const auto tiles = ViewTiles({1000, 600}, 3);
    struct Case {
        int slot;
        TileAddress tile;
        TPixel at;
    };
    const Case expected[] = {
        {0, {2, 1, 3}, {-232, 168 - 256}}, {1, {2, 2, 3}, {-232, 168}}, {2, {2, 3, 3}, {-232, 424}},
        {3, {3, 1, 3}, {24, -88}},         {4, {3, 2, 3}, {24, 168}},   {5, {3, 3, 3}, {24, 424}},
        {6, {4, 1, 3}, {280, -88}},        {7, {4, 2, 3}, {280, 168}},  {8, {4, 3, 3}, {280, 424}},
    };
    for (int k = 0; k < kViewSlots; ++k) {
        EXPECT_EQ(tiles[k].slot, expected[k].slot) << k;
        EXPECT_EQ(tiles[k].tile, expected[k].tile) << k;
        EXPECT_EQ(tiles[k].at, expected[k].at) << k;
    }
}

TEST(ViewTiles, ColumnsAndRowsWrapAroundTheWorld) {
    // Zoom 1 has two columns and rows: the neighbours of tile (0, 1) wrap.
    const auto tiles = ViewTiles({5, 300}, 1);
    const TileAddress expected[] = {{1, 0, 1}, {1, 1, 1}, {1, 0, 1}, {0, 0, 1}, {0, 1, 1},
                                    {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {1, 0, 1}};
    for (int k = 0; k < kViewSlots; ++k) EXPECT_EQ(tiles[k].tile, expected[k]) << k;
}

using S = TileLayer;

uint8_t State(TViewSlots& slots, int k, TileLayer layer) { return slots[k].state(layer); }

TEST(ViewSlots, EverySlotStartsToReloadAndAMovedCentreReloadsAll) {
    TViewSlots slots;
    for (int k = 0; k < kViewSlots; ++k) {
        EXPECT_EQ(State(slots, k, S::kSatellite), slot_state::kReload);
        EXPECT_EQ(State(slots, k, S::kOverlay), slot_state::kReload);
        slots[k].satellite_state = slot_state::kLoaded;
        slots[k].overlay_state = slot_state::kMissing;
    }
    slots.EnterView({3, 2, 3});  // the first view differs from "none"
    EXPECT_EQ(State(slots, 8, S::kOverlay), slot_state::kReload);
    slots[8].overlay_state = slot_state::kLoaded;
    slots.EnterView({3, 2, 3});  // same centre tile: nothing reloads
    EXPECT_EQ(State(slots, 8, S::kOverlay), slot_state::kLoaded);
    slots.EnterView({3, 2, 4});  // same column and row at another zoom
    EXPECT_EQ(State(slots, 8, S::kOverlay), slot_state::kReload);
}

TEST(ViewSlots, ArrivedTileReloadsOnlyThatLayerOfTheSlotsShowingIt) {
    TViewSlots slots;
    for (const TViewTile& v : ViewTiles({5, 300}, 1)) {
        slots.BeginLayer(v.slot, S::kSatellite, v.tile);
        slots.BeginLayer(v.slot, S::kOverlay, v.tile);
    }
    EXPECT_TRUE(slots.Missing(S::kOverlay, {1, 0, 1}));
    slots.MarkArrived(S::kOverlay, {1, 0, 1});  // shown by slots 0, 2, 6 and 8
    // Not asked for again once the worker has marked it.
    EXPECT_FALSE(slots.Missing(S::kOverlay, {1, 0, 1}));
    EXPECT_TRUE(slots.Missing(S::kSatellite, {1, 0, 1}));
    EXPECT_FALSE(slots.Missing(S::kSatellite, {1, 0, 2}));
    for (int k = 0; k < kViewSlots; ++k) {
        const bool shows = k == 0 || k == 2 || k == 6 || k == 8;
        EXPECT_EQ(State(slots, k, S::kOverlay), shows ? slot_state::kReload : slot_state::kMissing)
            << k;
        EXPECT_EQ(State(slots, k, S::kSatellite), slot_state::kMissing) << k;
    }
}

TEST(ViewSlots, ArrivalDuringTheLookupIsNotLost) {
    TViewSlots slots;
    const TileAddress t{7, 9, 5};
    // The layer is looked up; the worker stores the tile before the lookup
    // result is applied.
    EXPECT_EQ(slots.BeginLayer(0, S::kSatellite, t), slot_state::kReload);
    slots.MarkArrived(S::kSatellite, t);
    slots.LayerLoaded(0, S::kSatellite);
    EXPECT_EQ(State(slots, 0, S::kSatellite), slot_state::kReload);
    // Without an arrival the found tile is loaded, and stays until asked.
    EXPECT_EQ(slots.BeginLayer(0, S::kSatellite, t), slot_state::kReload);
    slots.LayerLoaded(0, S::kSatellite);
    EXPECT_EQ(slots.BeginLayer(0, S::kSatellite, t), slot_state::kLoaded);
    // A lookup that finds nothing leaves the layer missing.
    EXPECT_EQ(slots.BeginLayer(0, S::kOverlay, t), slot_state::kReload);
    EXPECT_EQ(slots.BeginLayer(0, S::kOverlay, t), slot_state::kMissing);
}

TEST(ViewSlots, LoadedLayerOfAnotherTileReloads) {
    TViewSlots slots;
    slots.BeginLayer(4, S::kSatellite, {1, 1, 2});
    slots.LayerLoaded(4, S::kSatellite);
    slots.CheckTile(4, {1, 1, 2});
    EXPECT_EQ(State(slots, 4, S::kSatellite), slot_state::kLoaded);
    EXPECT_EQ(State(slots, 4, S::kOverlay), slot_state::kReload);
    slots.CheckTile(4, {2, 1, 2});
    EXPECT_EQ(State(slots, 4, S::kSatellite), slot_state::kReload);
    EXPECT_EQ(State(slots, 4, S::kOverlay), slot_state::kReload);
}

}  // namespace
}  // namespace sky::console
