#include "link/flash_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "link/message_types.h"
#include "tests/support/packet_log.h"
#include "tests/support/temp_folder.h"

namespace sky {
namespace {

using Bytes = std::vector<uint8_t>;
using Texts = std::vector<std::string>;

struct Events : FlashTransferEvents {
    Texts info, progress, stops;
    Texts notes;
    std::vector<FlashArea> info_areas, progress_areas, empty;
    int scripts = 0;
    uint8_t flags = 0;
    Bytes script;

    void OnInfoText(FlashArea area, const std::string& text) override {
        info.push_back(text);
        info_areas.push_back(area);
    }
    void OnProgressText(FlashArea area, const std::string& text) override {
        progress.push_back(text);
        progress_areas.push_back(area);
    }
    void OnScriptRead(uint8_t f, std::span<const uint8_t> text) override {
        ++scripts;
        flags = f;
        script.assign(text.begin(), text.end());
    }
    void OnTransferStopped(FlashArea, const std::string& message) override {
        stops.push_back(message);
    }
    void OnAreaEmpty(FlashArea area) override { empty.push_back(area); }
    void OnNote(FlashArea, const std::string& text) override { notes.push_back(text); }
};

Bytes Counting(size_t n, uint8_t from = 0) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), from);
    return b;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

class FlashTransferTest : public ::testing::Test {
public:
    FlashTransferTest() { builder.SetPort(&port); }

    // A board answer of the area's type.
    void Board(FlashArea area, Bytes p) { flash.OnFlashArea(FlashAreaType(area), p); }
    void Header(FlashArea area, int16_t n) {
        Board(area, {flash::kBlockReply, 0xFF, 0xFF, uint8_t(uint16_t(n) >> 8), uint8_t(n)});
    }
    // A data block with its number and 128 bytes (or as many as given).
    void Block(FlashArea area, uint16_t number, const Bytes& data) {
        Bytes p{flash::kBlockReply, uint8_t(number >> 8), uint8_t(number)};
        p.insert(p.end(), data.begin(), data.end());
        Board(area, p);
    }
    Bytes Sent() { return port.Take(); }
    // Time passes; the 100 ms tick comes at its end.
    void Wait(uint64_t ms) {
        now += ms;
        flash.Tick();
    }
    Bytes ReadRequest(FlashArea area, uint16_t number) {
        return {FlashAreaType(area), flash::kRead, uint8_t(number >> 8), uint8_t(number)};
    }

    TLinkStats stats;
    test::PacketLog port;
    TPacketBuilder builder{stats};
    Events events;
    uint64_t now = 5000;
    TFlashTransfer flash{builder, events, [this] { return now; }};
    test::TempFolder folder;
};

// Each acknowledgement releases one block; the last partial block is filled
// with 0xFF, and the end marker follows the last block.
TEST_F(FlashTransferTest, UploadsBlocksPaddedAndEnded) {
    struct Case {
        FlashArea area;
        size_t size;
        Texts progress;  // after "Write request..."
    };
    const Case cases[] = {
        {FlashArea::voice_pack, 256, {"0%", "50%", "OK"}},
        {FlashArea::voice_pack, 257, {"0%", "50%", "100%", "OK"}},
        {FlashArea::voice_pack, 300, {"0%", "50%", "100%", "OK"}},
        {FlashArea::voice_pack,
         1000,
         {"0%", "14%", "28%", "42%", "57%", "71%", "85%", "100%", "OK"}},
        {FlashArea::voice_pack, 100, {"100%", "OK"}},  // N = 0
        {FlashArea::voice_pack, 0, {"OK"}},
        {FlashArea::script, 256, {"0%", "33%", "OK"}},
        {FlashArea::script, 300, {"0%", "33%", "66%", "OK"}},
        {FlashArea::script, 5, {"0%", "OK"}},
    };
    flash.SetWriteCode(0x11223344);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.area == FlashArea::script ? " script" : " voice"));
        events = {};
        const uint8_t t = FlashAreaType(c.area);
        const Bytes image = Counting(c.size, 1);
        ASSERT_TRUE(flash.StartAreaUpload(c.area, image));
        EXPECT_EQ(Sent(), (Bytes{t, flash::kWriteRequest, 0x11, 0x22, 0x33, 0x44}));
        EXPECT_EQ(events.progress, Texts{"Write request..."});

        Board(c.area, {flash::kReadyReply});
        Bytes received;
        for (uint16_t block = 0;; ++block) {
            const Bytes packet = Sent();
            ASSERT_GE(packet.size(), 4u);
            ASSERT_EQ(Bytes(packet.begin(), packet.begin() + 2), (Bytes{t, flash::kData}));
            const uint16_t number = uint16_t(packet[2] << 8 | packet[3]);
            if (number == flash::kEndOrHeader) {
                EXPECT_EQ(packet.size(), 4u);
                break;
            }
            ASSERT_EQ(number, block);
            ASSERT_EQ(packet.size(), 4u + kFlashBlock);
            received.insert(received.end(), packet.begin() + 4, packet.end());
            Board(c.area, {flash::kNextReply});
        }
        // The board holds the new image now: its information is asked for
        // again, and its answer ends the upload.
        EXPECT_EQ(Sent(), (Bytes{t, flash::kInfo}));
        EXPECT_TRUE(port.packets.empty());
        EXPECT_NE(events.progress.back(), "OK");
        // What the board stored: the image, then 0xFF to the block's end.
        Bytes expected = image;
        expected.resize((c.size + kFlashBlock - 1) / kFlashBlock * kFlashBlock, 0xFF);
        EXPECT_EQ(received, expected);
        // A late acknowledgement brings the end marker again, with the
        // request whose answer stands for its own.
        Board(c.area, {flash::kNextReply});
        EXPECT_EQ(port.packets,
                  (std::vector<Bytes>{{t, flash::kData, 0xFF, 0xFF}, {t, flash::kInfo}}));
        port.packets.clear();
        // The board's information ends the upload once it no longer says the
        // area is empty (as it does after an empty file).
        Board(c.area, {flash::kInfoReply, 255});
        EXPECT_EQ(flash.busy(), c.size != 0);
        Board(c.area, {flash::kInfoReply, 0, 0, 1, 0});
        EXPECT_FALSE(flash.busy());
        Texts progress(events.progress.begin() + 1, events.progress.end());
        EXPECT_EQ(progress, c.progress);
        for (FlashArea area : events.progress_areas) EXPECT_EQ(area, c.area);
        EXPECT_TRUE(events.stops.empty());
    }
}

TEST_F(FlashTransferTest, UploadBeyondTheAreaIsRefusedAndSendsNothing) {
    EXPECT_FALSE(flash.StartAreaUpload(FlashArea::script, Bytes(kScriptAreaBytes + 1)));
    EXPECT_TRUE(port.packets.empty());
    ASSERT_EQ(events.stops.size(), 1u);
    EXPECT_EQ(events.stops[0],
              "The script holds 65537 bytes, more than the board's area of 65536 bytes; nothing "
              "was sent.");
    EXPECT_TRUE(events.progress.empty());
    // An acknowledgement now finds nothing to send.
    Board(FlashArea::script, {flash::kReadyReply});
    EXPECT_TRUE(port.packets.empty());
}

TEST_F(FlashTransferTest, AcknowledgementsWithoutAnUploadOfTheirAreaSendNothing) {
    Board(FlashArea::voice_pack, {flash::kReadyReply});
    Board(FlashArea::voice_pack, {flash::kNextReply});
    ASSERT_TRUE(flash.StartAreaUpload(FlashArea::script, Counting(10)));
    Sent();
    Board(FlashArea::voice_pack, {flash::kReadyReply});
    Board(FlashArea::voice_pack, {flash::kBlockReply, 0xFF, 0xFF, 0, 3});
    EXPECT_TRUE(port.packets.empty());
}

// A header announcing N makes the station ask for blocks 0 to N; the voice
// pack file holds all N + 1 blocks as the board sent them.
TEST_F(FlashTransferTest, VoicePackDownloadWithHeaderOfThree) {
    const std::string path = folder.File("pack.QVPack");
    flash.StartAreaDownload(FlashArea::voice_pack, path);
    EXPECT_EQ(Sent(), (Bytes{msg::kVoiceArea, flash::kRead, 0xFF, 0xFF}));
    Header(FlashArea::voice_pack, 3);
    Bytes all;
    for (uint16_t block = 0; block <= 3; ++block) {
        EXPECT_EQ(Sent(), (Bytes{msg::kVoiceArea, flash::kRead, 0, uint8_t(block)}));
        EXPECT_FALSE(std::filesystem::exists(path));
        const Bytes data = Counting(kFlashBlock, uint8_t(block * 7));
        all.insert(all.end(), data.begin(), data.end());
        Block(FlashArea::voice_pack, block, data);
    }
    EXPECT_TRUE(port.packets.empty());  // nothing is sent after the last block
    EXPECT_EQ(events.progress, (Texts{"33%", "66%", "100%", "OK"}));
    EXPECT_EQ(ReadFile(path), all);
    EXPECT_TRUE(events.stops.empty());
    EXPECT_EQ(events.scripts, 0);
}

TEST_F(FlashTransferTest, VoicePackDownloadWithHeaderOfZeroShowsAHundredPercent) {
    const std::string path = folder.File("one.QVPack");
    flash.StartAreaDownload(FlashArea::voice_pack, path);
    Header(FlashArea::voice_pack, 0);
    Block(FlashArea::voice_pack, 0, Bytes(kFlashBlock, 0x42));
    EXPECT_EQ(events.progress, (Texts{"OK"}));
    EXPECT_EQ(ReadFile(path), Bytes(kFlashBlock, 0x42));
}

// The script ends at its first zero byte, yet every block is still read.
TEST_F(FlashTransferTest, ScriptDownloadStopsStoringAtTheFirstZero) {
    flash.StartAreaDownload(FlashArea::script);
    EXPECT_EQ(Sent(), (Bytes{msg::kScriptArea, flash::kRead, 0xFF, 0xFF}));
    Header(FlashArea::script, 2);
    Bytes first = Counting(kFlashBlock, 0x0B);  // the flags, then text bytes
    first[40] = 0;
    const Bytes later(kFlashBlock, 'X');
    for (uint16_t block = 0; block <= 2; ++block) {
        EXPECT_EQ(Sent(), (Bytes{msg::kScriptArea, flash::kRead, 0, uint8_t(block)}));
        Block(FlashArea::script, block, block == 0 ? first : later);
    }
    EXPECT_TRUE(port.packets.empty());
    EXPECT_EQ(events.progress, (Texts{"33%", "66%", "OK"}));
    ASSERT_EQ(events.scripts, 1);
    EXPECT_EQ(events.flags, 0x0B);
    EXPECT_EQ(events.script, Bytes(first.begin() + 1, first.begin() + 40));
}

TEST_F(FlashTransferTest, ScriptWithoutAZeroKeepsEveryBlock) {
    flash.StartAreaDownload(FlashArea::script);
    Header(FlashArea::script, 1);
    Block(FlashArea::script, 0, Bytes(kFlashBlock, 'A'));
    Block(FlashArea::script, 1, Bytes(kFlashBlock, 'B'));
    ASSERT_EQ(events.scripts, 1);
    EXPECT_EQ(events.flags, 'A');
    Bytes text(kFlashBlock - 1, 'A');
    text.insert(text.end(), kFlashBlock, 'B');
    EXPECT_EQ(events.script, text);
}

TEST_F(FlashTransferTest, InformationTexts) {
    struct Case {
        FlashArea area;
        Bytes p;
        Texts info;
    };
    const Case cases[] = {
        {FlashArea::voice_pack, {128, 255}, {"----------"}},
        {FlashArea::voice_pack, {128, 2, 5, 'Q', 'u', 'a', 'd', 0, 'x'}, {"Quad v2.5"}},
        {FlashArea::voice_pack, {128, 1, 0, 'E', 'n'}, {"En v1.0"}},  // no zero before the end
        {FlashArea::voice_pack, {128, 1, 12}, {" v1.12"}},
        {FlashArea::voice_pack, {128, 0xC0, 1, 0xC0, 0}, {"\xD0\x90 v192.1"}},
        {FlashArea::script, {128, 0, 0, 4, 0xD2}, {"1234bytes"}},
        {FlashArea::script, {128, 255}, {"----------"}},
        {FlashArea::script, {128, 0x80, 0, 0, 0}, {"2147483648bytes"}},
        {FlashArea::script, {128, 0, 0, 4}, {}},  // too short: nothing changes
        {FlashArea::voice_pack, {128, 1}, {}},
        {FlashArea::voice_pack, {128}, {}},
    };
    for (const Case& c : cases) {
        events = {};
        Board(c.area, c.p);
        EXPECT_EQ(events.info, c.info);
        if (!c.info.empty()) {
            EXPECT_EQ(events.info_areas[0], c.area);
        }
    }
    EXPECT_TRUE(port.packets.empty());
}

TEST_F(FlashTransferTest, RequestsOfTheTabsButtons) {
    flash.RequestAreaInfo(FlashArea::voice_pack);
    flash.RequestAreaInfo(FlashArea::script);
    flash.RestartScript();
    EXPECT_EQ(port.packets,
              (std::vector<Bytes>{{msg::kVoiceArea, flash::kInfo},
                                  {msg::kScriptArea, flash::kInfo},
                                  {msg::kScriptArea, flash::kRestartScript, 255, 255}}));
}

// Bad bytes from the board stop the download with a message; the file that
// was there stays as it was and nothing more is asked for.
TEST_F(FlashTransferTest, BadBlocksStopTheDownloadAndWriteNothing) {
    struct Case {
        const char* name;
        std::function<void(FlashTransferTest&)> feed;
        std::string message;
    };
    const Case cases[] = {
        {"block too short",
         [](FlashTransferTest& t) {
             t.Header(FlashArea::voice_pack, 1);
             t.Block(FlashArea::voice_pack, 0, Bytes(kFlashBlock));
             t.Block(FlashArea::voice_pack, 1, Bytes(5));
         },
         "The board sent a block of 5 bytes; a block holds 128."},
        {"block without its data",
         [](FlashTransferTest& t) {
             t.Header(FlashArea::voice_pack, 1);
             t.Board(FlashArea::voice_pack, {flash::kBlockReply, 0});
         },
         "The board sent a block of 0 bytes; a block holds 128."},
        {"more blocks than the area holds",
         [](FlashTransferTest& t) { t.Header(FlashArea::voice_pack, 8192); },
         "The board announced 8193 blocks; the voice pack area holds 8192."},
        {"a negative block count",
         [](FlashTransferTest& t) { t.Header(FlashArea::voice_pack, -5); },
         "The board announced -4 blocks; the voice pack area holds 8192."},
    };
    const std::string path = folder.File("kept.QVPack");
    const Bytes old = Counting(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, old);
        events = {};
        flash.StartAreaDownload(FlashArea::voice_pack, path);
        c.feed(*this);
        port.packets.clear();
        ASSERT_EQ(events.stops.size(), 1u);
        EXPECT_EQ(events.stops[0],
                  c.message + " The voice pack download stopped and nothing was written.");
        // Whatever the board sends after the stop is not taken up.
        Block(FlashArea::voice_pack, 1, Bytes(kFlashBlock));
        Header(FlashArea::voice_pack, 0);
        Block(FlashArea::voice_pack, 0, Bytes(kFlashBlock));
        EXPECT_TRUE(port.packets.empty());
        EXPECT_EQ(ReadFile(path), old);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

// A block of another number than the one asked for is not taken: the
// request goes out again after a second, and after its third try the
// download stops naming the block and what came instead. Longer blocks with
// the right number give their first 128 bytes.
TEST_F(FlashTransferTest, OnlyTheBlockAskedForIsTaken) {
    const std::string path = folder.File("pack.QVPack");
    flash.StartAreaDownload(FlashArea::voice_pack, path);
    EXPECT_EQ(Sent(), ReadRequest(FlashArea::voice_pack, flash::kEndOrHeader));
    Header(FlashArea::voice_pack, 2);
    EXPECT_EQ(Sent(), ReadRequest(FlashArea::voice_pack, 0));
    Bytes block0 = Counting(kFlashBlock, 1);
    block0.insert(block0.end(), 5, 0xEE);
    Block(FlashArea::voice_pack, 0, block0);
    EXPECT_EQ(Sent(), ReadRequest(FlashArea::voice_pack, 1));
    // The board misread the request and sent block 17: asked again.
    Block(FlashArea::voice_pack, 17, Bytes(kFlashBlock, 0xEF));
    EXPECT_TRUE(port.packets.empty());
    EXPECT_EQ(events.progress, Texts{"50%"});
    Wait(999);
    EXPECT_TRUE(port.packets.empty());
    Wait(1);
    EXPECT_EQ(Sent(), ReadRequest(FlashArea::voice_pack, 1));
    Block(FlashArea::voice_pack, 1, Counting(kFlashBlock, 2));
    // A late copy of block 1 while block 2 is awaited changes nothing.
    EXPECT_EQ(Sent(), ReadRequest(FlashArea::voice_pack, 2));
    Block(FlashArea::voice_pack, 1, Bytes(kFlashBlock, 0xEF));
    EXPECT_TRUE(port.packets.empty());
    Block(FlashArea::voice_pack, 2, Counting(kFlashBlock, 3));
    Bytes expected = Counting(kFlashBlock, 1);
    for (uint8_t from : {2, 3}) {
        const Bytes b = Counting(kFlashBlock, from);
        expected.insert(expected.end(), b.begin(), b.end());
    }
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_TRUE(events.stops.empty());
    EXPECT_TRUE(events.notes.empty());

    // Three wrong answers to one request: the download stops.
    events = {};
    flash.StartAreaDownload(FlashArea::voice_pack, path);
    Header(FlashArea::voice_pack, 3);
    Block(FlashArea::voice_pack, 0, Bytes(kFlashBlock, 1));
    port.packets.clear();
    for (int i = 0; i < 3; ++i) {
        Block(FlashArea::voice_pack, 4113, Bytes(kFlashBlock, 0xFF));
        Wait(1000);
    }
    ASSERT_EQ(events.stops.size(), 1u);
    EXPECT_EQ(events.stops[0],
              "The board did not send block 1 (asked 3 times; it answered with block 4113). The "
              "voice pack download stopped and nothing was written.");
    EXPECT_EQ(port.packets.size(), 2u);  // asked again twice
    EXPECT_EQ(ReadFile(path), expected);
}

// Only when every try of the request for block 0 brings the same other
// number does the board number its blocks its own way: then, for this
// download, blocks are taken in order whatever their number, and a note
// says so. Anything less is no scheme.
TEST_F(FlashTransferTest, TheBoardsOwnNumberingTakesThreeEqualAnswersForBlockZero) {
    struct Case {
        const char* name;
        std::vector<uint16_t> numbers;  // of blocks 0 to 2 as the board sends them
    };
    const Case cases[] = {
        {"numbered from 1", {1, 2, 3}},
        {"all numbered 0x1234", {0x1234, 0x1234, 0x1234}},
        {"numbered backwards", {2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events = {};
        const std::string path = folder.File("own.QVPack");
        flash.StartAreaDownload(FlashArea::voice_pack, path);
        Header(FlashArea::voice_pack, 2);
        port.packets.clear();
        const Bytes first = Counting(kFlashBlock, 9);
        for (int tries = 1; tries <= 3; ++tries) {
            EXPECT_TRUE(events.notes.empty());
            Block(FlashArea::voice_pack, c.numbers[0], first);
            if (tries < 3) Wait(1000);
        }
        ASSERT_EQ(events.notes.size(), 1u);
        EXPECT_EQ(events.notes[0],
                  "The board answered the request for block 0 3 times with block " +
                      std::to_string(c.numbers[0]) +
                      ": it numbers its blocks its own way, so this download takes them in the "
                      "order they come without comparing their numbers.");
        Bytes all = first;
        for (size_t block = 1; block <= 2; ++block) {
            const Bytes data = Counting(kFlashBlock, uint8_t(block * 5));
            all.insert(all.end(), data.begin(), data.end());
            Block(FlashArea::voice_pack, c.numbers[block], data);
        }
        EXPECT_TRUE(events.stops.empty());
        EXPECT_EQ(ReadFile(path), all);
    }
    // The next download compares numbers again.
    events = {};
    flash.StartAreaDownload(FlashArea::voice_pack, folder.File("next.QVPack"));
    Header(FlashArea::voice_pack, 0);
    port.packets.clear();
    Block(FlashArea::voice_pack, 1, Bytes(kFlashBlock, 1));
    EXPECT_TRUE(flash.busy());
}

TEST_F(FlashTransferTest, LessThanThreeEqualAnswersIsNoNumberingOfTheBoardsOwn) {
    // One misread request, then the right block: taken at the second try,
    // and the next block's number is compared.
    flash.StartAreaDownload(FlashArea::voice_pack, folder.File("a.QVPack"));
    Header(FlashArea::voice_pack, 2);
    Block(FlashArea::voice_pack, 4112, Bytes(kFlashBlock, 1));
    Wait(1000);
    Block(FlashArea::voice_pack, 0, Bytes(kFlashBlock, 1));
    port.packets.clear();
    Block(FlashArea::voice_pack, 2, Bytes(kFlashBlock, 2));
    EXPECT_EQ(events.progress, Texts{"50%"});
    EXPECT_TRUE(events.notes.empty());

    // Three answers, but not all the same number; or the same number three
    // times for a block after 0.
    const struct {
        uint16_t asked;
        std::vector<uint16_t> numbers;
        std::string stop;
    } cases[] = {
        {0, {5, 6, 5}, "The board did not send block 0 (asked 3 times; it answered with block 5)."},
        {1, {7, 7, 7}, "The board did not send block 1 (asked 3 times; it answered with block 7)."},
    };
    for (const auto& c : cases) {
        events = {};
        flash.StartAreaDownload(FlashArea::voice_pack, folder.File("b.QVPack"));
        Header(FlashArea::voice_pack, 2);
        if (c.asked == 1) Block(FlashArea::voice_pack, 0, Bytes(kFlashBlock, 1));
        for (uint16_t number : c.numbers) {
            Block(FlashArea::voice_pack, number, Bytes(kFlashBlock, 3));
            Wait(1000);
        }
        EXPECT_TRUE(events.notes.empty());
        ASSERT_EQ(events.stops.size(), 1u);
        EXPECT_EQ(events.stops[0],
                  c.stop + " The voice pack download stopped and nothing was written.");
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("b.QVPack")));
}

// Unanswered requests go out again every second; the third unanswered try
// stops the transfer and names what was lost. An answer in time resets the
// count for the next request.
TEST_F(FlashTransferTest, UnansweredRequestsAreSentAgainThenNamed) {
    const uint8_t v = msg::kVoiceArea;
    const Bytes write_request{v, flash::kWriteRequest, 0x46, 0x4C, 0x53, 0x48};
    Bytes block0{v, flash::kData, 0, 0};
    const Bytes image = Counting(200, 1);
    block0.insert(block0.end(), image.begin(), image.begin() + 128);
    const Bytes end_marker{v, flash::kData, 0xFF, 0xFF};
    const std::string upload_end =
        " The voice pack upload stopped; the board's voice pack area may now be empty: upload "
        "the file again.";
    struct Case {
        const char* name;
        std::function<void(FlashTransferTest&)> start;  // up to the request that goes unanswered
        std::vector<Bytes> again;                       // what each try sends
        std::string stop;
    };
    const Case cases[] = {
        {"read request",
         [](FlashTransferTest& t) { t.flash.StartAreaDownload(FlashArea::voice_pack, "x"); },
         {{v, flash::kRead, 0xFF, 0xFF}},
         "The board did not answer the read request (asked 3 times). The voice pack download "
         "stopped and nothing was written."},
        {"a block to read",
         [](FlashTransferTest& t) {
             t.flash.StartAreaDownload(FlashArea::voice_pack, "x");
             t.Header(FlashArea::voice_pack, 3);
             t.Block(FlashArea::voice_pack, 0, Bytes(kFlashBlock));
         },
         {{v, flash::kRead, 0, 1}},
         "The board did not send block 1 (asked 3 times). The voice pack download stopped and "
         "nothing was written."},
        {"write request",
         [&](FlashTransferTest& t) { t.flash.StartAreaUpload(FlashArea::voice_pack, image); },
         {write_request},
         "The board did not acknowledge the write request (sent 3 times)." + upload_end},
        {"a block to write",
         [&](FlashTransferTest& t) {
             t.flash.StartAreaUpload(FlashArea::voice_pack, image);
             t.Board(FlashArea::voice_pack, {flash::kReadyReply});
         },
         {block0},
         "The board did not acknowledge block 0 (sent 3 times)." + upload_end},
        {"end marker",
         [&](FlashTransferTest& t) {
             t.flash.StartAreaUpload(FlashArea::voice_pack, image);
             t.Board(FlashArea::voice_pack, {flash::kReadyReply});
             t.Board(FlashArea::voice_pack, {flash::kNextReply});
             t.Board(FlashArea::voice_pack, {flash::kNextReply});
         },
         {end_marker, {v, flash::kInfo}},
         "The board did not acknowledge the end marker (sent 3 times)." + upload_end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events = {};
        c.start(*this);
        for (int tries = 1; tries <= 3; ++tries) {
            const size_t from = port.packets.size() - c.again.size();
            EXPECT_EQ(std::vector<Bytes>(port.packets.begin() + from, port.packets.end()), c.again);
            port.packets.clear();
            Wait(999);
            EXPECT_TRUE(port.packets.empty());
            EXPECT_TRUE(events.stops.empty());
            Wait(1);
        }
        EXPECT_TRUE(port.packets.empty());
        ASSERT_EQ(events.stops.size(), 1u);
        EXPECT_EQ(events.stops[0], c.stop);
        EXPECT_FALSE(flash.busy());
        // Late answers and more time change nothing.
        Board(FlashArea::voice_pack, {flash::kNextReply});
        Header(FlashArea::voice_pack, 0);
        Wait(5000);
        EXPECT_TRUE(port.packets.empty());
        EXPECT_EQ(events.stops.size(), 1u);
    }
    EXPECT_FALSE(std::filesystem::exists("x"));
}

// A block sent again after a lost acknowledgement carries its number; the
// answer that comes moves the upload on, and every request gets its own
// three tries.
TEST_F(FlashTransferTest, AnUploadGoesOnAfterLostAnswers) {
    const Bytes image = Counting(300, 1);
    ASSERT_TRUE(flash.StartAreaUpload(FlashArea::voice_pack, image));
    Wait(1000);
    Wait(1000);  // the write request sent three times, answered at last
    Board(FlashArea::voice_pack, {flash::kReadyReply});
    for (uint16_t block = 0; block < 3; ++block) {
        Wait(1000);
        Wait(1000);  // sent three times, acknowledged at last
        Board(FlashArea::voice_pack, {flash::kNextReply});
    }
    Wait(1000);
    Board(FlashArea::voice_pack, {flash::kInfoReply, 1, 0, 'Q', 0});
    EXPECT_TRUE(events.stops.empty());
    EXPECT_EQ(events.progress.back(), "OK");
    // Every request went out more than once, each block with its number.
    ASSERT_EQ(port.packets.size(), 3u * 4 + 2 * 2);  // write request, blocks, end marker and info
    for (uint16_t block = 0; block < 3; ++block) {
        const Bytes& sent = port.packets[3 + 3 * block];
        EXPECT_EQ(sent.at(3), block);
        EXPECT_EQ(port.packets[3 + 3 * block + 1], sent);
        EXPECT_EQ(port.packets[3 + 3 * block + 2], sent);
    }
}

// An erased area (every byte 0xFF) is said to be empty: no voice pack file,
// no script for the codepad.
TEST_F(FlashTransferTest, AnErasedAreaIsEmpty) {
    const std::string path = folder.File("empty.QVPack");
    for (FlashArea area : {FlashArea::voice_pack, FlashArea::script}) {
        events = {};
        flash.StartAreaDownload(area, path);
        Header(area, 1);
        Block(area, 0, Bytes(kFlashBlock, 0xFF));
        Block(area, 1, Bytes(kFlashBlock, 0xFF));
        EXPECT_EQ(events.empty, std::vector<FlashArea>{area});
        EXPECT_EQ(events.scripts, 0);
        EXPECT_TRUE(events.stops.empty());
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(EmptyAreaText(area), std::string("The board's ") +
                                           (area == FlashArea::script ? "script" : "voice pack") +
                                           " area is empty; nothing was written.");
    }
    // One byte of something is a script.
    events = {};
    flash.StartAreaDownload(FlashArea::script);
    Header(FlashArea::script, 0);
    Bytes block(kFlashBlock, 0xFF);
    block[3] = 0;
    Block(FlashArea::script, 0, block);
    EXPECT_TRUE(events.empty.empty());
    EXPECT_EQ(events.scripts, 1);
}

TEST_F(FlashTransferTest, TheLargestAnnouncedDownloadFitsTheArea) {
    flash.StartAreaDownload(FlashArea::script);
    Header(FlashArea::script, int16_t(kScriptAreaBytes / kFlashBlock - 1));
    EXPECT_TRUE(events.stops.empty());
    flash.StartAreaDownload(FlashArea::script);
    Header(FlashArea::script, int16_t(kScriptAreaBytes / kFlashBlock));
    ASSERT_EQ(events.stops.size(), 1u);
    EXPECT_EQ(events.stops[0],
              "The board announced 513 blocks; the script area holds 512. The script download "
              "stopped and nothing was written.");
}

TEST_F(FlashTransferTest, VoicePackThatCannotBeSavedIsReported) {
    const std::string path = folder.File("missing/folder/pack.QVPack");
    flash.StartAreaDownload(FlashArea::voice_pack, path);
    Header(FlashArea::voice_pack, 0);
    Block(FlashArea::voice_pack, 0, Bytes(kFlashBlock));
    ASSERT_EQ(events.stops.size(), 1u);
    EXPECT_EQ(events.stops[0].rfind("The voice pack could not be saved: ", 0), 0u);
    EXPECT_NE(events.stops[0].find("pack.QVPack"), std::string::npos) << events.stops[0];
    EXPECT_TRUE(events.progress.empty());
}

// A new transfer takes over from one in progress.
TEST_F(FlashTransferTest, ANewTransferAbandonsTheOneInProgress) {
    const std::string path = folder.File("first.QVPack");
    flash.StartAreaDownload(FlashArea::voice_pack, path);
    Header(FlashArea::voice_pack, 2);
    Block(FlashArea::voice_pack, 0, Bytes(kFlashBlock));
    flash.StartAreaDownload(FlashArea::script);
    port.packets.clear();
    Block(FlashArea::voice_pack, 1, Bytes(kFlashBlock));
    EXPECT_TRUE(port.packets.empty());
    Header(FlashArea::script, 0);
    Bytes block(kFlashBlock, 0);
    block[0] = 0x08;
    block[1] = 'A';
    Block(FlashArea::script, 0, block);
    EXPECT_TRUE(events.stops.empty());
    ASSERT_EQ(events.scripts, 1);
    EXPECT_EQ(events.script, Bytes{'A'});
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace sky
