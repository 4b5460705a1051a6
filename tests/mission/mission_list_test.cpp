/*
 * Exercises the editing rules of the mission list and the text shown for its lines. Each list test
 * starts from a fresh list, puts a line in `edited`, and calls an edit that works at `selected`;
 * the outcome is then read from `count`, `selected` and `items`. The end marker occupies a line of
 * its own and counts towards `count`, so it shapes most index arithmetic here. The text tests need
 * no list: they pass items and numbers straight to the formatting functions.
 */
#include "mission/mission_list.h"

#include <gtest/gtest.h>

#include "mission/mission_text.h"

namespace sky::console {
namespace {

using namespace mission;

// Coordinates are in units of 1e-7 degree. The list tests pass tiny values such as 1 and 2 only to
// tell lines apart.
TMissionItem Goto(int32_t lat_e7, int32_t lon_e7, int16_t alt) {
    return {.command = kGotoNavpoint, .p1 = lat_e7, .p2 = lon_e7, .p3 = alt};
}

// Goes through Lines() rather than `items`, so only the lines in use are compared, the end marker
// included.
std::vector<uint8_t> Commands(const TMissionList& list) {
    std::vector<uint8_t> out;
    for (const auto& m : list.Lines()) out.push_back(m.command);
    return out;
}

TEST(MissionList, NewListHoldsOnlyTheEndMarker) {
    TMissionList list;
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(list.items[0], EndMarker());
    EXPECT_EQ(list.edited, EndMarker());
    EXPECT_EQ(MissionLineText(0, list.items[0]), "1. ==END== (return home)");
}

TEST(MissionList, AboveTheEndMarkerPutsTheNewLineFirst) {
    TMissionList list;
    list.edited = Goto(1, 2, 30);
    ASSERT_EQ(list.InsertAbove(), EditResult::Done);
    EXPECT_EQ(Commands(list), (std::vector<uint8_t>{kGotoNavpoint, kEndReturnHome}));
    EXPECT_EQ(list.items[0], Goto(1, 2, 30));
}

TEST(MissionList, BelowAddsAfterTheSelectedLineAndSelectsIt) {
    TMissionList list;
    list.edited = {.command = kTakeoff};
    // The selection stays at index 0, which now holds the takeoff. InsertBelow needs this, as it
    // is refused while the end marker is selected.
    list.InsertAbove();
    list.edited = {.command = kLand};
    ASSERT_EQ(list.InsertBelow(), EditResult::Done);
    EXPECT_EQ(list.selected, 1);
    EXPECT_EQ(Commands(list), (std::vector<uint8_t>{kTakeoff, kLand, kEndReturnHome}));
}

TEST(MissionList, EndMarkerRules) {
    TMissionList list;
    list.edited = {.command = kTakeoff};
    EXPECT_EQ(list.Modify(), EditResult::Ignored);
    EXPECT_EQ(list.InsertBelow(), EditResult::Ignored);
    EXPECT_EQ(list.DeleteSelected(), EditResult::Ignored);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.items[0], EndMarker());
}

TEST(MissionList, ModifyReplacesTheSelectedLine) {
    TMissionList list;
    list.edited = {.command = kTakeoff};
    list.InsertAbove();
    list.edited = Goto(5, 6, 40);
    ASSERT_EQ(list.Modify(), EditResult::Done);
    EXPECT_EQ(list.items[0], Goto(5, 6, 40));
    EXPECT_EQ(list.count, 2);
}

TEST(MissionList, DeletingTheLineAboveTheEndMarkerSelectsTheEndMarker) {
    TMissionList list;
    list.edited = {.command = kTakeoff};
    list.InsertAbove();
    list.InsertAbove();
    // The lines are takeoff, takeoff, end marker. Deleting index 1 moves the marker from 2 to 1,
    // under a selection that keeps its index.
    list.selected = 1;
    ASSERT_EQ(list.DeleteSelected(), EditResult::Done);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.selected, 1);
    EXPECT_TRUE(list.SelectedIsEndMarker());
}

TEST(MissionList, FullListRefusesAboveAndBelowAndKeepsItsEndMarker) {
    TMissionList list;
    list.edited = {.command = kTakeoff};
    while (list.count < kMaxLines) ASSERT_EQ(list.InsertAbove(), EditResult::Done);
    // A line in the middle makes fullness the only ground for refusal, not the end marker rule. An
    // insert here would also push the marker out of the last slot.
    list.selected = 10;
    EXPECT_EQ(list.InsertAbove(), EditResult::Full);
    EXPECT_EQ(list.InsertBelow(), EditResult::Full);
    EXPECT_EQ(list.count, kMaxLines);
    EXPECT_EQ(list.selected, 10);
    EXPECT_EQ(list.items[kMaxLines - 1], EndMarker());
}

TEST(MissionList, SelectingALineCopiesItUnlessItIsAnEndMarker) {
    TMissionList list;
    list.edited = Goto(7, 8, 50);
    list.InsertAbove();
    // Overwrites `edited` so that the copy made by SelectLine(0) can be seen. Selecting the marker
    // at index 1 then moves only the selection, and index 2 equals `count`, so it is refused.
    list.edited = {.command = kLand};
    ASSERT_TRUE(list.SelectLine(0));
    EXPECT_EQ(list.edited, Goto(7, 8, 50));
    ASSERT_TRUE(list.SelectLine(1));
    EXPECT_EQ(list.selected, 1);
    EXPECT_EQ(list.edited, Goto(7, 8, 50));
    EXPECT_FALSE(list.SelectLine(2));
}

TEST(MissionText, EveryCommand) {
    struct Case {
        TMissionItem item;
        const char* text;
    };
    // The scale of a field depends on the command: p1 = 9000 is 90.00 degrees for command 1, but
    // p1 = 250 is 250 metres for command 2. The heading of command 7 is p3 read as unsigned 16
    // bits: -29537 + 65536 = 35999, or 359.99 degrees. Delays count tenths of a second, and
    // jump_line 1 is shown as #2 because lines are numbered from 1 on screen. Unknown commands
    // leave just the line number.
    const Case cases[] = {
        {Goto(550228620, 734278530, 120), "1. goto navpoint 55.022862,73.427853 at 120m"},
        {Goto(-335000000, -1234567891, -5), "1. goto navpoint -33.500000,-123.456790 at -5m"},
        {{.command = 1, .p1 = 9000, .p2 = 1000, .p3 = 50},
         "1. goto 90.00deg,1000m and 50m up rel to base"},
        {{.command = 2, .p1 = 250, .p2 = -40, .p3 = 30},
         "1. goto 250mN,-40mE and 30m up rel to base"},
        {{.command = 3, .p1 = 29, .p2 = 10, .p3 = -15}, "1. goto 0.29deg,10m and -15m up"},
        {{.command = 4, .p1 = -3, .p2 = 4, .p3 = 5}, "1. goto -3mN,4mE and 5m up"},
        {{.command = 5}, "1. takeoff "},
        {{.command = 6}, "1. land "},
        {{.command = 7, .p1 = 550000000, .p2 = 730000000, .p3 = -29537, .p4 = -2},
         "1. land at 55.000000,73.000000 HDG 359.99deg, bias -2m"},
        {{.command = 30, .p3 = 15}, "1. delay 1.5s"},
        {{.command = 31, .jump_line = 1, .p3 = 3}, "1. repeat from #2 for 3 times"},
        {{.command = 252}, "1. ==END== (return home)"},
        {{.command = 254}, "1. ==END== (repeat mission)"},
        {{.command = 253}, "1. "},
        {{.command = 99, .p1 = 5}, "1. "},
    };
    for (const auto& c : cases) EXPECT_EQ(MissionLineText(0, c.item), c.text);
    EXPECT_EQ(MissionLineText(199, {.command = 5}), "200. takeoff ");
}

TEST(MissionText, SummaryAndWarning) {
    EXPECT_EQ(MissionSummaryText(0, 0), "Total points:0 Distance:0m");
    EXPECT_EQ(MissionSummaryText(2, 111.111), "Total points:2 Distance:111m");
    // An exact half rounds up; printf's "%.0f" in the default rounding mode would give 1000.
    EXPECT_EQ(MissionSummaryText(3, 1000.5), "Total points:3 Distance:1001m");
    EXPECT_EQ(TooManyPointsText(201),
              "There are over 201 points to go.\n Maybe you have an infinite loop in the "
              "mission.\n Only first 200 points will appear on the map.");
}

}  // namespace
}  // namespace sky::console
