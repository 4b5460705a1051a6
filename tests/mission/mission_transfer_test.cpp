#include "mission/mission_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "boardsim/simulated_board.h"
#include "link/link.h"
#include "scripted_board.h"

namespace sky::console {
namespace {

using namespace mission;
using test::ScriptedBoard;
using Kind = TTransferOutcome::Kind;

// The station side: the link, the mission list and the transfer on a clock
// that moves only with the ticks, with item messages routed to the transfer
// as the station's event handler does.
struct Station : LinkEvents {
    TLink link;
    TMissionList list;
    uint64_t now = 0;
    TMissionTransfer transfer{link.builder, [this] { return now; }};
    std::vector<ItemOutcome> outcomes;

    explicit Station(PortWriter& port) {
        link.builder.SetPort(&port);
        link.SetEvents(this);
    }
    void OnMissionItem(Payload item) override {
        outcomes.push_back(transfer.OnMissionItem(item, list));
    }
    // One tick of the mission window's timer.
    void Tick() {
        now += TMissionTransfer::kTickMs;
        transfer.Tick();
    }
    // Ticks until the write has sent its last line; returns the ticks.
    int WriteAll() {
        transfer.StartWrite(list.Lines());
        int ticks = 0;
        while (transfer.writing()) {
            Tick();
            ++ticks;
        }
        return ticks;
    }
    void Pump(ScriptedBoard& board) {
        for (auto out = board.TakeOutput(); !out.empty(); out = board.TakeOutput()) {
            link.Feed(out);
        }
    }
    bool ButtonsEnabled() const { return TransferButtonsEnabled(true, transfer); }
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
// mission window's timer: the station's tick, then the board takes what the
// station sent, its clock moves 300 ms, and its answers reach the station.
struct BoardConversation {
    explicit BoardConversation(sim::BoardOptions options = {}) : board(std::move(options)) {}

    void Tick() {
        station.Tick();
        board.Receive(port.Take());
        board.Advance(300);
        station.link.Feed(board.TakeOutput());
    }
    // Ticks until the transfer ends (with a bound: a stuck transfer fails the test).
    std::optional<TTransferOutcome> Run() {
        for (int i = 0; i < 5000 && station.transfer.busy(); ++i) Tick();
        EXPECT_FALSE(station.transfer.busy());
        return station.transfer.TakeOutcome();
    }
    std::optional<TTransferOutcome> Write(const std::vector<TMissionItem>& lines) {
        station.list.Assign(lines);
        station.transfer.StartWrite(station.list.Lines());
        return Run();
    }
    std::optional<TTransferOutcome> Read() {
        station.list.Reset();
        station.transfer.StartRead(station.list);
        return Run();
    }
    std::vector<TMissionItem> Lines() const {
        return {station.list.Lines().begin(), station.list.Lines().end()};
    }

    CapturePort port;
    Station station{port};
    sim::SimulatedBoard board;
};

sim::BoardOptions Faults(sim::FaultOptions faults) {
    sim::BoardOptions options;
    options.faults = faults;
    return options;
}

// A write ends verified only when the board's lines equal the list; lines
// lost or changed on the way are written again. The read back afterwards
// shows what the board really holds.
TEST(MissionWithBoard, WriteEndsVerifiedOnlyWhenTheBoardHoldsTheMission) {
    const struct {
        const char* name;
        sim::FaultOptions faults;
        Kind kind;
        uint8_t line;
        std::string text;
    } cases[] = {
        {"clean", {}, Kind::written, 0, ""},
        {"board ignores every 7th frame", {.drop_received_every = 7}, Kind::written, 0, ""},
        // Line 1 goes out on an even frame in every round.
        {"board ignores every 2nd frame",
         {.drop_received_every = 2},
         Kind::write_failed,
         1,
         "Line 2 did not reach the board (after 3 tries): the board's mission differs from "
         "yours"},
        {"board stores every 3rd frame changed",
         {.corrupt_received_every = 3},
         Kind::written,
         0,
         ""},
        {"answers lost", {.drop_every = 3}, Kind::written, 0, ""},
        {"answers with broken checks", {.corrupt_every = 2}, Kind::written, 0, ""},
        // 7 lines, then the requests for lines 0 and 1 are answered and the
        // one for line 2 is the board's last: it had every line.
        {"board falls silent",
         {.silent_after = 10},
         Kind::write_failed,
         3,
         "The board stopped answering: line 4 and 3 more lines were not read back; the "
         "board's mission may differ from yours"},
        {"board silent from the start",
         {.silent_after = 1},
         Kind::write_failed,
         0,
         "The board stopped answering: line 1 and 6 more lines were not read back; the "
         "board's mission may differ from yours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoardConversation w(Faults(c.faults));
        const auto outcome = w.Write(kSampleMission);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->kind, c.kind);
        EXPECT_TRUE(w.station.ButtonsEnabled());
        if (c.kind == Kind::written) {
            EXPECT_EQ(TransferOutcomeText(*outcome), "Mission written and verified: 7 lines");
            // What the board holds, read over a clean link.
            BoardConversation r;
            r.board = std::move(w.board);
            const auto read = r.Read();
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(read->kind, Kind::read);
            EXPECT_EQ(r.Lines(), kSampleMission);
        } else {
            EXPECT_EQ(outcome->line, c.line);
            // A silent board is told from one that holds other lines.
            EXPECT_EQ(outcome->no_answer, c.faults.silent_after != 0);
            EXPECT_EQ(TransferOutcomeText(*outcome), c.text);
        }
        // The user's list is never changed by a write.
        EXPECT_EQ(w.Lines(), kSampleMission);
    }
}

// 200 lines over a link that loses one frame in 7 each way by chance, ten
// runs of different draws: at least 9 end verified, and the board holds each
// mission reported verified. Prints the counts and the simulated time.
TEST(MissionWithBoard, TwoHundredLinesOverARandomlyLossyLinkAreVerified) {
    std::vector<TMissionItem> lines;
    for (int i = 0; i < 199; ++i) {
        lines.push_back({.command = kGotoNavpoint,
                         .p1 = 550000000 + i,
                         .p2 = -i,
                         .p3 = static_cast<int16_t>(50 + i)});
    }
    lines.push_back(EndMarker());
    int written = 0;
    uint64_t longest_ms = 0;
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        BoardConversation w(Faults({.lose_one_in = 7, .seed = seed}));
        const auto outcome = w.Write(lines);
        ASSERT_TRUE(outcome.has_value());
        longest_ms = std::max(longest_ms, w.station.now);
        std::printf("seed %u: %s (%.0f s simulated)\n", seed, TransferOutcomeText(*outcome).c_str(),
                    static_cast<double>(w.station.now) / 1000);
        if (!outcome->ok()) continue;
        ++written;
        // What the board holds, read over the same lossy link (a read that
        // gives up is tried again: only a complete read shows the board).
        std::optional<TTransferOutcome> read;
        for (int i = 0; i < 5 && !(read && read->ok()); ++i) read = w.Read();
        ASSERT_TRUE(read && read->ok());
        EXPECT_EQ(w.Lines(), lines);
    }
    std::printf("200 lines at 1 in 7 lost each way: %d of 10 verified, longest %.0f s\n", written,
                static_cast<double>(longest_ms) / 1000);
    EXPECT_GE(written, 9);
}

// A link that loses every write of one line, in front of a scripted board.
class LosingLine : public PortWriter {
public:
    LosingLine(ScriptedBoard& board, uint8_t line) : board_(board), line_(line) {}
    bool IsOpen() const override { return true; }
    void Write(std::span<const uint8_t> frame) override {
        if (frame.size() > 3 && frame[2] == 29 && frame[3] == line_) {
            ++lost;
            return;
        }
        board_.Write(frame);
    }
    int lost = 0;

private:
    ScriptedBoard& board_;
    uint8_t line_;
};

// The line is written again with each of its tries: three in the first
// round, three in the second, which ends the write since it lowered nothing.
TEST(MissionWrite, LineTheBoardNeverGetsIsTriedInRoundsThenNamed) {
    ScriptedBoard board;
    board.stored[2] = {.command = kLand};  // what the board held before
    LosingLine link(board, 2);
    Station station(link);
    station.list.Assign(kSampleMission);
    station.transfer.StartWrite(station.list.Lines());
    for (int i = 0; i < 1000 && station.transfer.busy(); ++i) {
        station.Tick();
        station.Pump(board);
    }
    EXPECT_EQ(link.lost, 6);
    // Every other line went out once; the second round checks only line 3.
    EXPECT_EQ(board.written_lines, (std::vector<uint8_t>{0, 1, 3, 4, 5, 6}));
    EXPECT_EQ(board.requests, (std::vector<uint8_t>{0, 1, 2, 2, 2, 3, 4, 5, 6, 2, 2, 2}));
    const auto outcome = station.transfer.TakeOutcome();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->kind, Kind::write_failed);
    EXPECT_EQ(TransferOutcomeText(*outcome),
              "Line 3 did not reach the board (after 6 tries): the board's mission differs from "
              "yours");
    EXPECT_TRUE(station.ButtonsEnabled());
}

TEST(MissionWithBoard, ReadAsksAgainForLostAnswersAndCompletes) {
    for (const sim::FaultOptions faults :
         {sim::FaultOptions{.drop_every = 2}, sim::FaultOptions{.corrupt_every = 3},
          sim::FaultOptions{.drop_received_every = 3}}) {
        BoardConversation c(Faults(faults));
        ASSERT_EQ(c.Write(kSampleMission)->kind, Kind::written);
        const auto read = c.Read();
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->kind, Kind::read);
        EXPECT_EQ(read->lines, kSampleMission.size());
        EXPECT_EQ(c.Lines(), kSampleMission);
        EXPECT_TRUE(c.station.ButtonsEnabled());
    }
}

TEST(MissionWithBoard, ReadOfASilentBoardEndsNamingTheLineAndKeepsTheList) {
    // 7 lines written and 7 checked, then the requests for lines 0 to 2.
    BoardConversation c(Faults({.silent_after = 17}));
    ASSERT_EQ(c.Write(kSampleMission)->kind, Kind::written);
    c.station.list.Assign(std::vector<TMissionItem>{{.command = kLand}, EndMarker()});
    c.station.transfer.StartRead(c.station.list);
    const auto read = c.Run();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->kind, Kind::read_failed);
    EXPECT_EQ(TransferOutcomeText(*read), "The board did not answer for line 4");
    EXPECT_TRUE(c.station.ButtonsEnabled());
    EXPECT_EQ(c.Lines(), (std::vector<TMissionItem>{{.command = kLand}, EndMarker()}));
}

// Each request waits 1 s for its line and is tried three times. A round
// that brought lines (line 0) is followed by another from the line lost; the
// round that brought none ends the read.
TEST(MissionRead, UnansweredRequestIsTriedThreeTimesARoundThenGivenUp) {
    ScriptedBoard board;
    Station station(board);
    board.stored[0] = {.command = kTakeoff};
    station.transfer.StartRead(station.list);
    station.link.Feed(board.TakeOutput());  // line 0 arrives; line 1 is asked for
    ASSERT_EQ(board.requests, (std::vector<uint8_t>{0, 1}));
    board.TakeOutput();  // ... and its answer is lost, again and again
    for (int tick = 0; tick < 40 && station.transfer.busy(); ++tick) {
        station.Tick();
        board.TakeOutput();
        if (station.now < TMissionTransfer::kAnswerWaitMs) {
            EXPECT_EQ(board.requests.size(), 2u) << "asked again before its second";
        }
    }
    EXPECT_EQ(board.requests, (std::vector<uint8_t>{0, 1, 1, 1, 1, 1, 1}));
    EXPECT_FALSE(station.transfer.busy());
    const auto outcome = station.transfer.TakeOutcome();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->kind, Kind::read_failed);
    EXPECT_EQ(outcome->line, 1);
    EXPECT_FALSE(station.transfer.TakeOutcome().has_value());  // handed out once
}

TEST(MissionWrite, NewMissionSendsOneEndMarkerMessageThenChecksIt) {
    ScriptedBoard board;
    Station station(board);
    station.transfer.StartWrite(station.list.Lines());
    EXPECT_FALSE(station.ButtonsEnabled());
    EXPECT_EQ(station.transfer.WriteCaption(), "Write");
    station.Tick();
    EXPECT_EQ(station.transfer.WriteCaption(), "0...");
    ASSERT_EQ(board.frames.size(), 1u);
    EXPECT_EQ(board.frames[0], EncodeFrame(29, {0, 252, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    station.Tick();
    EXPECT_EQ(station.transfer.WriteCaption(), "Check 0...");
    EXPECT_EQ(board.requests, (std::vector<uint8_t>{0}));
    station.Pump(board);
    EXPECT_EQ(station.outcomes, (std::vector{ItemOutcome::Compared}));
    EXPECT_FALSE(station.transfer.busy());
    EXPECT_EQ(station.transfer.WriteCaption(), "Write");
    EXPECT_EQ(TransferOutcomeText(*station.transfer.TakeOutcome()),
              "Mission written and verified: 1 lines");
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

// A write whose lines the closed port dropped is not reported as written.
TEST(MissionWrite, ClosedPortEndsWithTheFirstLineNamed) {
    CapturePort port;
    port.open = false;
    Station station(port);
    station.list.edited = {.command = kTakeoff};
    station.list.InsertAbove();
    station.transfer.StartWrite(station.list.Lines());
    for (int i = 0; i < 1000 && station.transfer.busy(); ++i) station.Tick();
    EXPECT_TRUE(port.bytes.empty());
    const auto outcome = station.transfer.TakeOutcome();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->kind, Kind::write_failed);
    EXPECT_EQ(outcome->line, 0);
}

TEST(MissionRead, EndsAtTheEndMarker) {
    ScriptedBoard board;
    board.stored[0] = {.command = 0, .p1 = 550000000, .p2 = -1, .p3 = 40};
    board.stored[1] = EndMarker();
    Station station(board);
    station.list.selected = 0;
    station.transfer.StartRead(station.list);
    EXPECT_TRUE(station.transfer.reading());
    EXPECT_FALSE(station.ButtonsEnabled());
    station.Pump(board);
    EXPECT_FALSE(station.transfer.reading());
    EXPECT_TRUE(station.ButtonsEnabled());
    EXPECT_EQ(board.requests, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(station.outcomes, (std::vector{ItemOutcome::Requested, ItemOutcome::Completed}));
    ASSERT_EQ(station.list.count, 2);
    EXPECT_EQ(station.list.items[0], board.stored[0]);
    EXPECT_EQ(station.list.items[0].p2, -1);
    EXPECT_EQ(station.list.edited, board.stored[0]);
    EXPECT_EQ(station.transfer.TakeOutcome()->kind, Kind::read);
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
        EXPECT_EQ(station.transfer.OnMissionItem(p, station.list), ItemOutcome::Ignored);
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
    for (int i = 0; i < 100 && station.transfer.busy(); ++i) {
        station.Tick();
        station.Pump(board);
    }
    EXPECT_EQ(station.transfer.TakeOutcome()->kind, Kind::written);

    station.list.Reset();
    station.transfer.StartRead(station.list);
    station.Pump(board);
    ASSERT_FALSE(station.transfer.reading());
    EXPECT_EQ(std::vector<TMissionItem>(station.list.Lines().begin(), station.list.Lines().end()),
              kSampleMission);
}

}  // namespace
}  // namespace sky::console
