// Reading and writing the whole configuration against the simulated board
// over a lossy link, on a clock stepped by hand: the requests follow the
// link's rule (matched answers, asked again after a second, three tries) and
// go on in rounds while they bring blocks.
#include <gtest/gtest.h>

#include <cstdio>

#include "boardsim/simulated_board.h"
#include "config/config_restore.h"
#include "link/capture_port.h"
#include "link/link.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr BlockKey kGeneral{BlockFamily::kConfig, 2};
constexpr BlockKey kChannel{BlockFamily::kConfig, 3};
constexpr BlockKey kTracker{BlockFamily::kConfig, 10};
constexpr BlockKey kPan{BlockFamily::kCamera, 1};

// The station's link and the board, each step 20 ms as the command-line
// tool's waits.
struct Conversation {
    explicit Conversation(sim::FaultOptions faults = {}) : board(Options(faults)) {
        link.builder.SetPort(&port);
        link.flags.connected = true;
    }
    static sim::BoardOptions Options(sim::FaultOptions faults) {
        sim::BoardOptions options;
        options.faults = faults;
        return options;
    }
    // Starts the transfer and steps it until it is done (with a bound).
    template <typename Transfer>
    void Run(Transfer& transfer) {
        transfer.Start(now, send);
        for (int i = 0; i < 10000 && !transfer.Done(); ++i) {
            board.Receive(port.Take());
            board.Advance(20);
            now += 20;
            link.Feed(board.TakeOutput());
            transfer.Step(now, send);
        }
        ASSERT_TRUE(transfer.Done());
    }
    std::optional<TConfigSnapshot> Read(const std::vector<BlockKey>& keys) {
        TBlockCollector collector(link.config, keys);
        Run(collector);
        if (!collector.Complete()) return std::nullopt;
        return collector.Snapshot();
    }

    CapturePort port;
    TLink link;
    sim::SimulatedBoard board;
    uint64_t now = 0;
    SendConfig send = [this](const ConfigPacket& p) {
        sent.push_back(p);
        SendConfigPacket(link.builder, p);
    };
    std::vector<ConfigPacket> sent;
};

// What the file holds: the board's own configuration with one block
// changed, or four.
TConfigSnapshot Changed(TConfigSnapshot config, bool four = true) {
    for (TSavedBlock& block : config.blocks) {
        if (block.key == kGeneral) block.raw[10] = 150;  // safe altitude
        if (!four) continue;
        if (block.key == kChannel) block.raw = {9};
        if (block.key == kTracker) block.raw = Bytes(block.raw.size(), 7);
        if (block.key == kPan) block.raw[0] ^= 0x55;
    }
    return config;
}

// Save (a whole read) and load (a read, the writes, the read-back) at one
// frame in 7 lost each way, ten draws, each loading a file that differs in
// one block and then one that differs in four: each ends with the board
// holding the file. Prints the counts and the simulated time.
TEST(ConfigOverALossyLink, SaveAndLoadAtOneInSevenSucceedEveryTime) {
    TConfigSnapshot files[2];
    {
        Conversation clean;
        const TConfigSnapshot board = *clean.Read(SavedBlockKeys());
        files[0] = Changed(board, false);
        files[1] = Changed(board);
    }
    int saved = 0, loaded = 0;
    uint64_t longest_save = 0, longest_load = 0;
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        Conversation c({.lose_one_in = 7, .seed = seed});
        const auto board = c.Read(SavedBlockKeys());
        longest_save = std::max(longest_save, c.now);
        if (!board) continue;
        ++saved;
        for (const TConfigSnapshot& file : files) {
            const uint64_t load_from = c.now;
            const auto before = c.Read(BlockKeysOf(file));
            if (!before) continue;
            TConfigWrite write(c.link.config, *before, file);
            c.Run(write);
            longest_load = std::max(longest_load, c.now - load_from);
            if (write.state() != TConfigWrite::State::kWritten) continue;
            EXPECT_EQ(write.ReadBack(), file);
            ++loaded;
        }
    }
    std::printf(
        "config at 1 in 7 lost each way: save %d of 10 (longest %.1f s), load %d of 20 "
        "(longest %.1f s)\n",
        saved, static_cast<double>(longest_save) / 1000, loaded,
        static_cast<double>(longest_load) / 1000);
    EXPECT_EQ(saved, 10);
    EXPECT_EQ(loaded, 20);
}

// A board that answers one request and falls silent: each request is tried
// three times a second apart; the first round brought a block, so the
// missing ones are asked for in a second round, which brings nothing and
// ends the read naming them, after 6 s.
TEST(ConfigOverALossyLink, SilentBoardIsAskedThreeTimesARoundThenNamed) {
    Conversation c({.silent_after = 1});
    TBlockCollector collector(c.link.config, {kGeneral, kChannel, kPan});
    c.Run(collector);
    EXPECT_TRUE(collector.Failed());
    const ConfigPacket general = {155, 2}, channel = {155, 3}, camera = {28, 15, 55};
    EXPECT_EQ(c.sent,
              (std::vector<ConfigPacket>{general, channel, camera, channel, camera, channel, camera,
                                         channel, camera, channel, camera, channel, camera}));
    EXPECT_EQ(c.now, 6000u);
    EXPECT_EQ(NotReportedText(collector.Missing()),
              "The board did not report 27/3 mode_channel, 28/1 camera_pan (asked 3 times).");
}

// Only the block asked for answers its request: another block reported
// meanwhile does not, and the request is asked again after its second.
TEST(ConfigOverALossyLink, AnotherBlockDoesNotAnswerARequest) {
    TConfigMemory memory;
    TBlockCollector collector(memory, {kGeneral});
    std::vector<ConfigPacket> sent;
    const SendConfig send = [&](const ConfigPacket& p) { sent.push_back(p); };
    collector.Start(0, send);
    memory.Store(kChannel, Bytes{4});
    collector.Step(999, send);
    EXPECT_EQ(sent.size(), 1u);
    collector.Step(1000, send);
    EXPECT_EQ(sent, (std::vector<ConfigPacket>{{155, 2}, {155, 2}}));
    memory.Store(kGeneral, Bytes(TConfigMemory::Size(kGeneral), 1));
    collector.Step(1001, send);
    EXPECT_TRUE(collector.Complete());
    EXPECT_TRUE(collector.Done());
}

// A block whose read-back differs is written again, three tries in all; a
// block that never takes ends the write as differing.
TEST(ConfigOverALossyLink, WritesAgainWhatDiffersThenReportsWhatDidNotTake) {
    Conversation c;
    const TConfigSnapshot board = *c.Read(SavedBlockKeys());
    TConfigSnapshot target = Changed(board);
    // The board reports the mode of its active switch position only.
    for (TSavedBlock& block : target.blocks) {
        if (block.key == BlockKey{BlockFamily::kConfig, 4}) block.raw = {1, 5};
    }
    c.sent.clear();
    TConfigWrite write(c.link.config, board, target);
    c.Run(write);
    EXPECT_EQ(write.state(), TConfigWrite::State::kDiffers);
    const auto differs = CompareConfigs(write.ReadBack(), target);
    ASSERT_EQ(differs.size(), 2u);
    EXPECT_EQ(differs[0].key, (BlockKey{BlockFamily::kConfig, 4}));
    // Five blocks written, then the one that did not take twice more.
    const auto writes = std::count_if(c.sent.begin(), c.sent.end(), [](const ConfigPacket& p) {
        return p[0] == 27 || (p[0] == 28 && p[1] != 15);
    });
    EXPECT_EQ(writes, 7);
}

}  // namespace
}  // namespace sky::console
