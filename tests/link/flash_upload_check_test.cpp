#include "link/flash_upload_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/flash_conversation.h"
#include "tests/support/temp_folder.h"

namespace sky {
namespace {

using Bytes = std::vector<uint8_t>;
using test::FlashConversation;

Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

Bytes WholeBlocks(Bytes bytes) {
    bytes.resize((bytes.size() + kFlashBlock - 1) / kFlashBlock * kFlashBlock, 0xFF);
    return bytes;
}

Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A board whose voice pack area is kept in a file of the folder, so that
// what it took can be looked at apart from what the station says.
sim::BoardOptions Board(const test::TempFolder& folder, sim::FaultOptions faults) {
    sim::BoardOptions options;
    options.faults = faults;
    static int boards = 0;
    options.voice_image_path = folder.File("voice-" + std::to_string(++boards) + ".bin");
    return options;
}

// "OK" comes only when the board reads back equal; lost frames are sent
// again, a file that reads back different goes up once more, and every
// other end names what was lost.
TEST(FlashUploadCheck, OkOnlyWhenTheBoardHoldsTheUpload) {
    // 1000 bytes: the write request, blocks 0 to 7, the end marker and the
    // information request (frames 10 and 11).
    const struct {
        const char* name;
        sim::FaultOptions faults;
        bool verify;
        const char* last_progress;
        std::string stop;  // the start of the message
        int uploads = 1;
    } cases[] = {
        {"clean", {}, true, "OK", ""},
        {"clean, unchecked", {}, false, "OK", ""},
        // The end marker is lost: the board's information after it still
        // says the area is empty, so it goes again.
        {"end marker lost", {.drop_received_every = 10}, true, "OK", ""},
        // Lost blocks, requests and answers are sent again.
        {"every 4th frame to the board lost", {.drop_received_every = 4}, true, "OK", ""},
        {"every 3rd answer lost", {.drop_every = 3}, true, "OK", ""},
        {"lost both ways", {.drop_every = 5, .drop_received_every = 6}, true, "OK", ""},
        {"silent board",
         {.silent_after = 3},
         true,
         "Failed",
         "The board did not acknowledge block 2 (sent 3 times). The voice pack upload stopped; "
         "the board's voice pack area may now be empty: upload the file again."},
    };
    test::TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sim::BoardOptions options = Board(folder, c.faults);
        FlashConversation s(options);
        s.check.SetVerify(c.verify);
        ASSERT_TRUE(s.Upload(FlashArea::voice_pack, Pattern(1000)));
        ASSERT_FALSE(s.progress.empty());
        EXPECT_EQ(s.progress.front(), "Write request...");
        EXPECT_EQ(s.progress.back(), c.last_progress);
        EXPECT_EQ(std::count(s.progress.begin(), s.progress.end(), "Write request..."), c.uploads);
        if (c.stop.empty()) {
            EXPECT_TRUE(s.stops.empty()) << s.stops.front();
            EXPECT_EQ(FileBytes(options.voice_image_path), WholeBlocks(Pattern(1000)));
        } else {
            ASSERT_EQ(s.stops.size(), 1u);
            EXPECT_EQ(s.stops[0].rfind(c.stop, 0), 0u) << s.stops[0];
        }
        if (c.verify && std::string(c.last_progress) == "OK") {
            EXPECT_NE(std::find(s.progress.begin(), s.progress.end(), "Check..."),
                      s.progress.end());
        }
    }
}

// Unchecked, a lost end marker goes unseen: the user chose so.
TEST(FlashUploadCheck, UncheckedUploadsAreNotKnownToBeHeld) {
    test::TempFolder folder;
    FlashConversation s(Board(folder, {.drop_received_every = 10}));
    s.check.SetVerify(false);
    ASSERT_TRUE(s.Upload(FlashArea::voice_pack, Pattern(1000)));
    EXPECT_EQ(s.check.outcome(), TFlashUploadCheck::Outcome::ok);
    EXPECT_EQ(std::count(s.progress.begin(), s.progress.end(), "Check..."), 0);
}

// A board that changes every 7th frame it receives answers a misread request
// with another block and stores a changed block with other bytes. Whatever
// the phase of its count, an upload is never "OK" unless the board's area
// holds it, and a failure says what differs.
TEST(FlashUploadCheck, ACorruptingBoardIsNeverReportedOk) {
    test::TempFolder folder;
    int ok = 0;
    for (int phase = 0; phase < 14; ++phase) {
        SCOPED_TRACE(phase);
        const sim::BoardOptions options = Board(folder, {.corrupt_received_every = 7});
        FlashConversation s(options);
        for (int i = 0; i < phase; ++i) s.transfer.RequestAreaInfo(FlashArea::script);
        // A pack as a download writes it: whole blocks, the last ones 0xFF.
        Bytes file = Pattern(200 + 128 * (phase % 3));
        file.resize(file.size() + 312, 0xFF);
        ASSERT_TRUE(s.Upload(FlashArea::voice_pack, file));
        if (s.check.outcome() == TFlashUploadCheck::Outcome::ok) {
            ++ok;
            EXPECT_EQ(FileBytes(options.voice_image_path), WholeBlocks(file));
            EXPECT_TRUE(s.stops.empty());
        } else {
            ASSERT_EQ(s.stops.size(), 1u);
            EXPECT_EQ(s.progress.back(), "Failed");
        }
    }
    EXPECT_GT(ok, 0);
}

// Block 1 of the first upload is changed on the way (frame 23, after 20
// information requests); the file goes up once more and reads back equal.
TEST(FlashUploadCheck, AFileThatReadsBackDifferentGoesUpOnceMore) {
    test::TempFolder folder;
    const sim::BoardOptions options = Board(folder, {.corrupt_received_every = 23});
    FlashConversation s(options);
    for (int i = 0; i < 20; ++i) s.transfer.RequestAreaInfo(FlashArea::script);
    ASSERT_TRUE(s.Upload(FlashArea::voice_pack, Pattern(300)));
    EXPECT_EQ(std::count(s.progress.begin(), s.progress.end(), "Write request..."), 2);
    EXPECT_EQ(s.progress.back(), "OK");
    EXPECT_TRUE(s.stops.empty());
    EXPECT_EQ(FileBytes(options.voice_image_path), WholeBlocks(Pattern(300)));
}

TEST(FlashUploadCheck, AFailedUploadCanBeTriedAgain) {
    FlashConversation s;
    s.link.builder.SetPort(nullptr);  // unplugged: nothing reaches the board
    ASSERT_TRUE(s.Upload(FlashArea::voice_pack, Pattern(1000)));
    ASSERT_EQ(s.stops.size(), 1u);
    EXPECT_EQ(
        s.stops[0].rfind("The board did not acknowledge the write request (sent 3 times).", 0), 0u)
        << s.stops[0];
    EXPECT_EQ(s.check.outcome(), TFlashUploadCheck::Outcome::no_answer);
    s.link.builder.SetPort(&s.port);
    s.stops.clear();
    ASSERT_TRUE(s.Upload(FlashArea::voice_pack, Pattern(100)));
    EXPECT_TRUE(s.stops.empty());
    EXPECT_EQ(s.progress.back(), "OK");
}

// A script is read back whole, zero bytes and all, not as the codepad takes it.
TEST(FlashUploadCheck, ScriptWithZeroBytesReadsBackEqual) {
    FlashConversation s;
    Bytes script = Pattern(700);
    script[5] = 0;
    ASSERT_TRUE(s.Upload(FlashArea::script, script));
    EXPECT_TRUE(s.stops.empty());
    EXPECT_EQ(s.progress.back(), "OK");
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
