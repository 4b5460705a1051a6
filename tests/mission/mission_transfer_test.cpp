#include "mission/mission_transfer.h"

#include <gtest/gtest.h>

#include "boardsim/simulated_board.h"
#include "link/link.h"
#include "scripted_board.h"

namespace sky::console {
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

// Lines of different commands, negative values in every signed field.
const std::vector<TMissionItem> kSampleMission = {
    {.command = kTakeoff},
    {.command = kGotoNavpoint, .p1 = 550228620, .p2 = 734278530, .p3 = 50},
    {.command = kGotoBaseBearing, .p1 = 9000, .p2 = -1, .p3 = 30},
    {.command = kRepeat, .jump_line = 1, .p3 = 3},
    {.command = kGotoCurrentOffset, .p1 = -120, .p2 = 45, .p3 = -10},
    {.command = kLandAt, .p1 = -335000000, .p2 = -1, .p3 = -29537, .p4 = -32768},
    {.command = kEndRepeatMission},
};

// The station against the simulated board itself. One Tick is one tick of the
// mission window's timer: the board takes what the station sent, its clock
// moves 300 ms, and its answers reach the station.
struct BoardConversation {
    explicit BoardConversation(sim::BoardOptions options = {}) : board(std::move(options)) {}

    // False once neither side had anything to say.
    bool Tick() {
        const std::vector<uint8_t> sent = port.Take();
        board.Receive(sent);
        board.Advance(300);
        const std::vector<uint8_t> answer = board.TakeOutput();
        station.link.Feed(answer);
        return !sent.empty() || !answer.empty();
    }
    void Settle() {
        for (int i = 0; i < 1000 && Tick(); ++i) {
        }
    }
    // The write as the window paces it; a line numbered lose_line never reaches the board.
    void Write(int lose_line = -1) {
        station.writer.Start();
        while (station.writer.writing()) {
            station.writer.Step(station.list, station.link.builder);
            if (station.writer.last_sent() == lose_line) port.Take();
            Tick();
        }
        Settle();
    }
    void Read() {
        station.list.Reset();
        station.reader.Start(station.list, station.link.builder);
        Settle();
    }
    std::vector<TMissionItem> Lines() const {
        return {station.list.Lines().begin(), station.list.Lines().end()};
    }

    CapturePort port;
    Station station{port};
    sim::SimulatedBoard board;
};

TEST(MissionWithBoard, WrittenMissionReadsBackIdentical) {
    BoardConversation c;
    c.station.list.Assign(kSampleMission);
    c.Write();
    c.Read();
    EXPECT_FALSE(c.station.reader.reading());
    EXPECT_TRUE(TransferButtonsEnabled(true, c.station.writer, c.station.reader));
    EXPECT_EQ(c.Lines(), kSampleMission);
}

TEST(MissionWithBoard, LostWriteLineGoesUnreportedAndTheReadBackShowsIt) {
    BoardConversation c;
    c.station.list.Assign(kSampleMission);
    c.Write(/*lose_line=*/2);
    EXPECT_TRUE(TransferButtonsEnabled(true, c.station.writer, c.station.reader));
    c.Read();
    ASSERT_FALSE(c.station.reader.reading());
    std::vector<TMissionItem> lines = c.Lines();
    ASSERT_EQ(lines.size(), kSampleMission.size());
    EXPECT_NE(lines[2], kSampleMission[2]);  // the board kept its own line 2
    lines[2] = kSampleMission[2];
    EXPECT_EQ(lines, kSampleMission);
}

// Nothing is repeated: an answer the link loses stops the read for good, and
// the window keeps Write and Read disabled and the list does not take the
// partial mission.
TEST(MissionWithBoard, LostAnswerLeavesTheReadStalled) {
    sim::BoardOptions lossy;
    lossy.faults.drop_every = 3;  // the answer for line 2
    BoardConversation c(lossy);
    c.station.list.Assign(kSampleMission);
    c.Write();
    c.Read();
    EXPECT_TRUE(c.station.reader.reading());
    EXPECT_FALSE(TransferButtonsEnabled(true, c.station.writer, c.station.reader));
    EXPECT_EQ(c.station.list.count, 1);
    EXPECT_TRUE(c.port.bytes.empty());
}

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
    station.list.Assign(kSampleMission);
    station.WriteAll();
    EXPECT_EQ(board.written_lines.size(), kSampleMission.size());

    station.list.Reset();
    station.reader.Start(station.list, station.link.builder);
    station.Pump(board);
    ASSERT_FALSE(station.reader.reading());
    EXPECT_EQ(std::vector<TMissionItem>(station.list.Lines().begin(), station.list.Lines().end()),
              kSampleMission);
}

}  // namespace
}  // namespace sky::console
