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
    std::vector<FlashArea> info_areas, progress_areas;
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

    TLinkStats stats;
    test::PacketLog port;
    TPacketBuilder builder{stats};
    Events events;
    TFlashTransfer flash{builder, events};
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
        // The board holds the new image now: its information is asked for again.
        EXPECT_EQ(Sent(), (Bytes{t, flash::kInfo}));
        EXPECT_TRUE(port.packets.empty());
        // What the board stored: the image, then 0xFF to the block's end.
        Bytes expected = image;
        expected.resize((c.size + kFlashBlock - 1) / kFlashBlock * kFlashBlock, 0xFF);
        EXPECT_EQ(received, expected);
        Texts progress(events.progress.begin() + 1, events.progress.end());
        EXPECT_EQ(progress, c.progress);
        for (FlashArea area : events.progress_areas) EXPECT_EQ(area, c.area);

        // A late acknowledgement brings the end marker again, and only that.
        Board(c.area, {flash::kNextReply});
        EXPECT_EQ(port.packets, (std::vector<Bytes>{{t, flash::kData, 0xFF, 0xFF}}));
        port.packets.clear();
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
        {"block before the header",
         [](FlashTransferTest& t) { t.Block(FlashArea::voice_pack, 0, Bytes(kFlashBlock)); },
         "The board sent block 0 where its header was expected."},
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

// Boards number their blocks their own way and may send more than a block:
// the station takes the blocks in the order they come, each its 128 bytes.
TEST_F(FlashTransferTest, BlocksAreTakenWhateverTheirNumberAndLength) {
    struct Case {
        const char* name;
        std::vector<uint16_t> numbers;
        size_t extra;  // bytes after the 128 of each block
    };
    const Case cases[] = {
        {"numbered from 1", {1, 2, 3}, 0},
        {"numbered backwards", {2, 1, 0}, 0},
        {"all numbered 0x1234", {0x1234, 0x1234, 0x1234}, 0},
        {"longer blocks", {0, 1, 2}, 5},
        {"numbered 0x8000 up, longer", {0x8000, 0x8001, 0x8002}, 124},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events = {};
        const std::string path = folder.File("any.QVPack");
        flash.StartAreaDownload(FlashArea::voice_pack, path);
        EXPECT_EQ(Sent(), (Bytes{msg::kVoiceArea, flash::kRead, 0xFF, 0xFF}));
        Header(FlashArea::voice_pack, 2);
        Bytes all;
        for (uint16_t block = 0; block <= 2; ++block) {
            EXPECT_EQ(Sent(), (Bytes{msg::kVoiceArea, flash::kRead, 0, uint8_t(block)}));
            const Bytes data = Counting(kFlashBlock, uint8_t(block * 5));
            all.insert(all.end(), data.begin(), data.end());
            Bytes sent = data;
            sent.insert(sent.end(), c.extra, 0xEE);
            Block(FlashArea::voice_pack, c.numbers[block], sent);
        }
        EXPECT_TRUE(port.packets.empty());
        EXPECT_TRUE(events.stops.empty());
        EXPECT_EQ(events.progress, (Texts{"50%", "100%", "OK"}));
        EXPECT_EQ(ReadFile(path), all);
    }
    // A script block longer than its layout adds none of the bytes after it.
    events = {};
    flash.StartAreaDownload(FlashArea::script);
    Header(FlashArea::script, 0);
    Bytes block(kFlashBlock, 'A');
    block.push_back('B');
    Block(FlashArea::script, 9, block);
    ASSERT_EQ(events.scripts, 1);
    EXPECT_EQ(events.script, Bytes(kFlashBlock - 1, 'A'));
}

TEST_F(FlashTransferTest, TheLargestAnnouncedDownloadFitsTheArea) {
    flash.StartAreaDownload(FlashArea::script);
    Header(FlashArea::script, int16_t(kScriptAreaBytes / kFlashBlock - 1));
    EXPECT_TRUE(events.stops.empty());
    Header(FlashArea::script, int16_t(kScriptAreaBytes / kFlashBlock));
    ASSERT_EQ(events.stops.size(), 1u);
    EXPECT_EQ(events.stops[0],
              "The board announced 513 blocks; the script area holds 512. The script download "
              "stopped and nothing was written.");
}

// A board silent for 5 s half-way through ends the download with a message;
// the voice pack file is not written.
TEST_F(FlashTransferTest, SilentBoardEndsTheDownload) {
    const std::string path = folder.File("silent.QVPack");
    flash.StartAreaDownload(FlashArea::voice_pack, path);
    Header(FlashArea::voice_pack, 3);
    Block(FlashArea::voice_pack, 0, Bytes(kFlashBlock));
    // Answers reset the watch.
    for (int i = 0; i < 40; ++i) flash.TenthTick();
    Block(FlashArea::voice_pack, 1, Bytes(kFlashBlock));
    for (int i = 0; i < TFlashTransfer::kSilentTicks - 1; ++i) flash.TenthTick();
    EXPECT_TRUE(events.stops.empty());
    flash.TenthTick();
    ASSERT_EQ(events.stops.size(), 1u);
    EXPECT_EQ(events.stops[0],
              "The board has not answered for 5 s. The voice pack download stopped and nothing "
              "was written.");
    EXPECT_EQ(events.progress, (Texts{"33%", "66%"}));
    EXPECT_FALSE(std::filesystem::exists(path));
    // The late block and more ticks change nothing.
    port.packets.clear();
    Block(FlashArea::voice_pack, 2, Bytes(kFlashBlock));
    for (int i = 0; i < 100; ++i) flash.TenthTick();
    EXPECT_TRUE(port.packets.empty());
    EXPECT_EQ(events.stops.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(FlashTransferTest, UploadsAndIdleTimesHaveNoSilenceWatch) {
    for (int i = 0; i < 100; ++i) flash.TenthTick();
    ASSERT_TRUE(flash.StartAreaUpload(FlashArea::voice_pack, Counting(300)));
    for (int i = 0; i < 100; ++i) flash.TenthTick();
    EXPECT_TRUE(events.stops.empty());
    EXPECT_EQ(events.progress, Texts{"Write request..."});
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
