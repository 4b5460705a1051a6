#include "mission/mission_transfer.h"

#include <gtest/gtest.h>

#include "link/link.h"
#include "scripted_board.h"

namespace sky {
namespace {

using namespace mission;
using test::ScriptedBoard;

// The station side: the link, the mission list and both transfers, with item
// messages routed to the reader as the station's event handler does.
struct Station : LinkEvents {
    TLink link;
    TMissionList list;
    TMissionWriter writer;
    TMissionReader reader;
    std::vector<ItemOutcome> outcomes;

    explicit Station(PortWriter& port) {
        link.builder.SetPort(&port);
        link.SetEvents(this);
    }
    void OnMissionItem(Payload item) override {
        outcomes.push_back(reader.OnMissionItem(item, list, link.builder));
    }
    // One timer tick after another until the write ends; returns the ticks.
    int WriteAll() {
        writer.Start();
        int ticks = 0;
        while (writer.writing()) {
            writer.Step(list, link.builder);
            ++ticks;
        }
        return ticks;
    }
    void Pump(ScriptedBoard& board) {
        for (auto out = board.TakeOutput(); !out.empty(); out = board.TakeOutput()) {
            link.Feed(out);
        }
    }
};

TEST(MissionWrite, NewMissionSendsOneEndMarkerMessage) {
    CapturePort port;
    Station station(port);
    station.writer.Start();
    EXPECT_TRUE(TransferButtonsEnabled(true, station.writer, station.reader) == false);
    station.writer.Step(station.list, station.link.builder);
    EXPECT_FALSE(station.writer.writing());
    EXPECT_EQ(station.writer.last_sent(), 0);
    EXPECT_EQ(port.bytes, EncodeFrame(29, {0, 252, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    station.writer.Step(station.list, station.link.builder);  // idle: nothing more
    EXPECT_EQ(port.bytes.size(), 19u);
}

TEST(MissionWrite, StepBytesAreBigEndianAndMinusOneIsFFFFFFFF) {
    CapturePort port;
    Station station(port);
    station.list.edited = {
        .command = 7, .jump_line = 3, .p1 = -1, .p2 = 0x01020304, .p3 = -2, .p4 = 0x0506};
    station.list.InsertAbove();
    EXPECT_EQ(station.WriteAll(), 2);
    auto expected =
        EncodeFrame(29, {0, 7, 3, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 0xFF, 0xFE, 5, 6});
    auto end = EncodeFrame(29, {1, 252, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    expected.insert(expected.end(), end.begin(), end.end());
    EXPECT_EQ(port.bytes, expected);
}

TEST(MissionWrite, FullListStopsAfterLine199) {
    CapturePort port;
    Station station(port);
    station.list.items.fill({.command = kTakeoff});
    station.list.count = kMaxLines;
    EXPECT_EQ(station.WriteAll(), 200);
}

TEST(MissionWrite, ClosedPortStillStepsToTheEnd) {
    CapturePort port;
    port.open = false;
    Station station(port);
    station.list.edited = {.command = kTakeoff};
    station.list.InsertAbove();
    EXPECT_EQ(station.WriteAll(), 2);
    EXPECT_TRUE(port.bytes.empty());
}

TEST(MissionRead, EndsAtTheEndMarker) {
    ScriptedBoard board;
    board.stored[0] = {.command = 0, .p1 = 550000000, .p2 = -1, .p3 = 40};
    board.stored[1] = EndMarker();
    Station station(board);
    station.list.selected = 0;
    station.reader.Start(station.list, station.link.builder);
    EXPECT_TRUE(station.reader.reading());
    EXPECT_FALSE(TransferButtonsEnabled(true, station.writer, station.reader));
    station.Pump(board);
    EXPECT_FALSE(station.reader.reading());
    EXPECT_TRUE(TransferButtonsEnabled(true, station.writer, station.reader));
    EXPECT_EQ(board.requests, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(station.outcomes, (std::vector{ItemOutcome::Requested, ItemOutcome::Completed}));
    ASSERT_EQ(station.list.count, 2);
    EXPECT_EQ(station.list.items[0], board.stored[0]);
    EXPECT_EQ(station.list.items[0].p2, -1);
    EXPECT_EQ(station.list.edited, board.stored[0]);
}

TEST(MissionRead, UnsolicitedItemsAreStoredAndAnswered) {
    ScriptedBoard board;
    Station station(board);
    station.list.selected = 0;
    board.stored[3] = {.command = kLand};
    board.stored[4] = EndMarker();
    station.link.Feed(board.ItemFrame(3));
    EXPECT_EQ(board.requests, (std::vector<uint8_t>{4}));
    EXPECT_EQ(station.list.items[3], board.stored[3]);
    station.Pump(board);
    EXPECT_EQ(board.requests, (std::vector<uint8_t>{4}));
    EXPECT_EQ(station.list.count, 5);
}

TEST(MissionRead, ItemsBeyondTheListOrShortAreIgnored) {
    CapturePort port;
    Station station(port);
    const TMissionList before = station.list;
    std::vector<uint8_t> index200(15, 0);
    index200[0] = 200;
    index200[1] = 252;
    std::vector<uint8_t> index255 = index200;
    index255[0] = 255;
    const std::vector<uint8_t> short_payload = {0, 252, 0, 0};
    for (const auto& p : {index200, index255, short_payload}) {
        EXPECT_EQ(station.reader.OnMissionItem(p, station.list, station.link.builder),
                  ItemOutcome::Ignored);
    }
    EXPECT_TRUE(port.bytes.empty());
    EXPECT_EQ(station.list.count, before.count);
    EXPECT_EQ(station.list.items, before.items);
}

TEST(MissionRead, ShorterMissionKeepsTheSelectionInsideTheList) {
    ScriptedBoard board;
    Station station(board);
    station.list.edited = {.command = kTakeoff};
    for (int i = 0; i < 5; ++i) station.list.InsertAbove();
    station.list.selected = 4;
    board.stored[0] = EndMarker();
    station.link.Feed(board.ItemFrame(0));
    EXPECT_EQ(station.list.count, 1);
    EXPECT_EQ(station.list.selected, 0);
}

TEST(MissionTransfer, WriteThenReadBackIsIdentical) {
    ScriptedBoard board;
    Station station(board);
    const std::vector<TMissionItem> mission = {
        {.command = 5},
        {.command = 0, .p1 = 550228620, .p2 = 734278530, .p3 = 50},
        {.command = 1, .p1 = 9000, .p2 = -1, .p3 = 30},
        {.command = 31, .jump_line = 1, .p3 = 3},
        {.command = 7, .p1 = -335000000, .p2 = -1, .p3 = -29537, .p4 = -32768},
        {.command = 254},
    };
    station.list.Assign(mission);
    station.WriteAll();
    EXPECT_EQ(board.written_lines.size(), mission.size());

    station.list.Reset();
    station.reader.Start(station.list, station.link.builder);
    station.Pump(board);
    ASSERT_FALSE(station.reader.reading());
    EXPECT_EQ(std::vector<TMissionItem>(station.list.Lines().begin(), station.list.Lines().end()),
              mission);
}

}  // namespace
}  // namespace sky
