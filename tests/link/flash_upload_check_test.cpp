#include "link/flash_upload_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boardsim/simulated_board.h"
#include "link/capture_port.h"
#include "link/link.h"

namespace sky {
namespace {

using Bytes = std::vector<uint8_t>;

struct Texts : FlashTransferEvents {
    std::vector<std::string> progress, stops;
    void OnProgressText(FlashArea, const std::string& text) override { progress.push_back(text); }
    void OnTransferStopped(FlashArea, const std::string& message) override {
        stops.push_back(message);
    }
};

// The station's flash path as the station wires it: the board's messages and
// the 100 ms tick go through the check to the transfer, whose texts come
// back through the check. The board is the simulated one; one Tick is 100 ms.
struct Conversation : LinkEvents {
    explicit Conversation(sim::BoardOptions options = {}) : board(std::move(options)) {
        link.builder.SetPort(&port);
        link.SetEvents(this);
        check.Attach(transfer);
    }
    void OnFlashArea(uint8_t type, Payload p) override { check.OnFlashArea(type, p); }
    void Tick() {
        check.TenthTick();
        board.Receive(port.Take());
        board.Advance(100);
        link.Feed(board.TakeOutput());
    }
    // Ticks until the upload and its check end (a bound keeps a stuck one from hanging).
    void Upload(FlashArea area, const Bytes& bytes) {
        ASSERT_TRUE(transfer.StartAreaUpload(area, bytes));
        for (int i = 0; i < 2000 && check.busy(); ++i) Tick();
        EXPECT_FALSE(check.busy());
    }

    CapturePort port;
    TLink link;
    Texts texts;
    TFlashUploadCheck check{texts};
    TFlashTransfer transfer{link.builder, check};
    sim::SimulatedBoard board;
};

Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

sim::BoardOptions Faults(sim::FaultOptions faults) {
    sim::BoardOptions options;
    options.faults = faults;
    return options;
}

// "OK" comes only when the board reads back equal; every other end names why.
TEST(FlashUploadCheck, OkOnlyWhenTheBoardHoldsTheUpload) {
    // 1000 bytes: the write request, blocks 0 to 7, the end marker (frame 10).
    const struct {
        const char* name;
        sim::FaultOptions faults;
        bool verify;
        const char* last_progress;
        std::string stop;  // the start of the message
    } cases[] = {
        {"clean", {}, true, "OK", ""},
        {"clean, unchecked", {}, false, "OK", ""},
        // Block 1 (frame 3) arrives with its last two bytes changed; so do
        // requests of the read-back, so either may be what is named.
        {"corrupting", {.corrupt_received_every = 3}, true, "Failed", "The "},
        // The end marker is lost: the board never takes the image and its
        // area reads back erased.
        {"end marker lost",
         {.drop_received_every = 10},
         true,
         "Failed",
         "The board holds different data from byte 0"},
        // Unchecked, the same loss goes unseen: the user chose so.
        {"end marker lost, unchecked", {.drop_received_every = 10}, false, "OK", ""},
        // A lost block: the board never asks for the next one.
        {"block lost",
         {.drop_received_every = 4},
         true,
         "Failed",
         "The board has not asked for the next block for 5 s; the upload stopped. The "
         "board's voice pack area may now be empty"},
        {"silent board",
         {.silent_after = 3},
         true,
         "Failed",
         "The board has not asked for the next block for 5 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Conversation s(Faults(c.faults));
        s.check.SetVerify(c.verify);
        s.Upload(FlashArea::voice_pack, Pattern(1000));
        ASSERT_FALSE(s.texts.progress.empty());
        EXPECT_EQ(s.texts.progress.front(), "Write request...");
        EXPECT_EQ(s.texts.progress.back(), c.last_progress);
        if (c.stop.empty()) {
            EXPECT_TRUE(s.texts.stops.empty()) << s.texts.stops.front();
        } else {
            ASSERT_EQ(s.texts.stops.size(), 1u);
            EXPECT_EQ(s.texts.stops[0].rfind(c.stop, 0), 0u) << s.texts.stops[0];
        }
        if (c.verify && std::string(c.last_progress) == "OK") {
            EXPECT_NE(std::find(s.texts.progress.begin(), s.texts.progress.end(), "Check..."),
                      s.texts.progress.end());
        }
    }
}

TEST(FlashUploadCheck, AFailedUploadCanBeTriedAgain) {
    // Frame 10, the end marker of the first try, is lost; the second try of
    // one block uses frames 13 to 17.
    Conversation s(Faults({.drop_received_every = 10}));
    s.Upload(FlashArea::voice_pack, Pattern(1000));
    ASSERT_EQ(s.texts.stops.size(), 1u);
    s.texts = {};
    s.Upload(FlashArea::voice_pack, Pattern(100));
    EXPECT_TRUE(s.texts.stops.empty());
    EXPECT_EQ(s.texts.progress.back(), "OK");
}

// A script is read back whole, zero bytes and all, not as the codepad takes it.
TEST(FlashUploadCheck, ScriptWithZeroBytesReadsBackEqual) {
    Conversation s;
    Bytes script = Pattern(700);
    script[5] = 0;
    s.Upload(FlashArea::script, script);
    EXPECT_TRUE(s.texts.stops.empty());
    EXPECT_EQ(s.texts.progress.back(), "OK");
}

TEST(FlashUploadCheck, FirstDifference) {
    const Bytes sent = {1, 2, 3};
    const struct {
        Bytes board;
        int64_t at;
    } cases[] = {
        {{1, 2, 3}, -1},
        {{1, 2, 3, 0xFF, 0xFF}, -1},  // the fill of the last block
        {{1, 2, 3, 0xFF, 0x00}, 4},
        {{1, 9, 3}, 1},
        {{1, 2}, 2},
        {{}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TFlashUploadCheck::FirstDifference(sent, c.board), c.at);
}

}  // namespace
}  // namespace sky
