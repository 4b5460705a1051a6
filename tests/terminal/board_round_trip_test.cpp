// The station's flash transfer and paced text against the simulated board,
// byte for byte through the link: packets queue as on a real port, so the
// board's answers arrive after each send, not inside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "boardsim/simulated_board.h"
#include "link/flash_transfer.h"
#include "link/link.h"
#include "terminal/paced_text.h"
#include "terminal/script_options.h"
#include "terminal/script_text.h"
#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BoardStation : public PortWriter, private LinkEvents, private FlashTransferEvents {
public:
    explicit BoardStation(sim::BoardOptions options = {}) : board(std::move(options)) {
        link.SetEvents(this);
        link.builder.SetPort(this);
    }

    // What the station sent waits here until the board reads it.
    bool IsOpen() const override { return true; }
    void Write(std::span<const uint8_t> frame) override {
        outbox_.insert(outbox_.end(), frame.begin(), frame.end());
    }

    // Lets the board read and answer until the conversation rests.
    void Pump() {
        for (int round = 0; round < 100000; ++round) {
            Bytes sent;
            sent.swap(outbox_);
            board.Receive(sent);
            const Bytes answer = board.TakeOutput();
            if (sent.empty() && answer.empty()) return;
            link.Feed(answer);
        }
        ADD_FAILURE() << "the conversation never rested";
    }
    // 100 ms of the station's timer and the board's clock.
    void Tick() {
        board.Advance(100);
        now += 100;
        link.flags.TickFlag = true;
        paced.Step(link.flags.TickFlag);
        flash.Tick();
        Pump();
    }
    void Type(const std::string& text) {
        paced.SendTextPaced(Bytes(text.begin(), text.end()), false);
        Pump();
        while (paced.busy()) Tick();
    }

    sim::SimulatedBoard board;
    TLink link;
    uint64_t now = 0;
    TFlashTransfer flash{link.builder, *this, [this] { return now; }};
    TPacedSender paced{link.builder};
    std::string terminal;
    std::vector<std::string> progress, info, stops;
    int scripts = 0;
    uint8_t script_flags = 0;
    Bytes script;

private:
    void OnTerminalText(Payload text) override { terminal.append(text.begin(), text.end()); }
    void OnFlashArea(uint8_t type, Payload p) override { flash.OnFlashArea(type, p); }
    void OnInfoText(FlashArea, const std::string& text) override { info.push_back(text); }
    void OnProgressText(FlashArea, const std::string& text) override { progress.push_back(text); }
    void OnScriptRead(uint8_t flags, std::span<const uint8_t> text) override {
        ++scripts;
        script_flags = flags;
        script.assign(text.begin(), text.end());
    }
    void OnTransferStopped(FlashArea, const std::string& message) override {
        stops.push_back(message);
    }

    Bytes outbox_;
};

Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 37 + i / 251);
    return b;
}

// What goes up comes back as the board stores it: whole blocks, the last
// one filled with 0xFF.
TEST(BoardRoundTrip, VoicePackUpAndDown) {
    test::TempFolder folder;
    for (size_t size : {1u, 128u, 5000u, 70000u}) {
        SCOPED_TRACE(size);
        BoardStation s;
        const Bytes pack = Pattern(size);
        ASSERT_TRUE(s.flash.StartAreaUpload(FlashArea::voice_pack, pack));
        s.Pump();
        EXPECT_EQ(s.progress.back(), "OK");
        const std::string path = folder.File("pack" + std::to_string(size) + ".QVPack");
        s.flash.StartAreaDownload(FlashArea::voice_pack, path);
        s.Pump();
        EXPECT_EQ(s.progress.back(), "OK");
        Bytes expected = pack;
        expected.resize((size + 127) / 128 * 128, 0xFF);
        EXPECT_EQ(ReadFile(path), expected);
        EXPECT_TRUE(s.stops.empty());
    }
}

// The codepad's image goes up; read back, the options and text are the same,
// and the board's command line lists and runs it.
TEST(BoardRoundTrip, ScriptUpDownListedAndRun) {
    BoardStation s;
    const std::u16string text = u"10 REM Проверка\n20 PRINT \"Round trip\"\n30 END";
    const Bytes encoded = EncodeScriptText(text, TextEncoding::cp1251).bytes;
    const uint8_t flags = script_option::ToggleAutoRun(script_option::kInitial);
    ASSERT_TRUE(s.flash.StartAreaUpload(FlashArea::script, ScriptImage(flags, encoded)));
    s.Pump();
    ASSERT_EQ(s.progress.back(), "OK");
    // The information about the new script follows the upload.
    EXPECT_EQ(s.info, std::vector<std::string>{std::to_string(encoded.size() + 3) + "bytes"});

    s.flash.StartAreaDownload(FlashArea::script);
    s.Pump();
    ASSERT_EQ(s.scripts, 1);
    EXPECT_EQ(s.script_flags, 0x0B);
    EXPECT_EQ(s.script, encoded);
    EXPECT_EQ(DecodeScriptText(s.script).text, text);

    s.Type("list\r\n");
    EXPECT_NE(s.terminal.find("20 PRINT \"Round trip\"\r\n30 END\r\n"), std::string::npos)
        << s.terminal;
    s.terminal.clear();
    s.Type("run\r\n");
    EXPECT_NE(s.terminal.find("Round trip"), std::string::npos) << s.terminal;
}

// A typed line reaches the command line one packet per tick and is answered.
TEST(BoardRoundTrip, TerminalTalksToTheCommandLine) {
    BoardStation s;
    s.Type(std::string(45, ' ') + "version\r\n");
    EXPECT_NE(s.terminal.find("Q board firmware 2.0.6088\r\n"), std::string::npos) << s.terminal;
    s.terminal.clear();
    s.Type("nonsense\r\n");
    EXPECT_NE(s.terminal.find("Unknown command: nonsense"), std::string::npos) << s.terminal;
}

// Answers lost or broken on the way are asked for again a second later: the
// download completes with the board's image. A board that goes silent ends
// it with what was lost, and nothing is written.
TEST(BoardRoundTrip, LostAnswersAreAskedAgainAndSilenceIsNamed) {
    test::TempFolder folder;
    const Bytes stored = Pattern(5000);
    const std::string image = folder.File("board.img");
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(stored.data()), std::streamsize(stored.size()));
    Bytes expected = stored;
    expected.resize(40 * 128, 0xFF);
    const struct {
        sim::FaultOptions faults;
        std::string stop;
    } cases[] = {
        {{.drop_every = 5}, ""},
        {{.corrupt_every = 4}, ""},
        // Silent after the header request and blocks 0 to 10.
        {{.silent_after = 12},
         "The board did not send block 11 (asked 3 times). The voice pack download stopped and "
         "nothing was written."},
    };
    for (const auto& c : cases) {
        sim::BoardOptions options;
        options.faults = c.faults;
        options.voice_image_path = image;
        BoardStation s(options);
        const std::string path = folder.File("lossy.QVPack");
        std::filesystem::remove(path);
        s.flash.StartAreaDownload(FlashArea::voice_pack, path);
        s.Pump();
        for (int i = 0; i < 1000 && s.flash.busy(); ++i) s.Tick();
        EXPECT_FALSE(s.flash.busy());
        if (c.stop.empty()) {
            EXPECT_TRUE(s.stops.empty()) << s.stops.front();
            EXPECT_EQ(ReadFile(path), expected);
        } else {
            ASSERT_EQ(s.stops.size(), 1u);
            EXPECT_EQ(s.stops[0], c.stop);
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
}

// A board that misreads every 7th request answers with another block: the
// station asks again and, whatever the phase of the board's count, the voice
// pack file and the script are the board's own.
TEST(BoardRoundTrip, DownloadsFromABoardThatMisreadsRequestsAreItsOwn) {
    test::TempFolder folder;
    const Bytes pack = Pattern(1700);
    Bytes text(1500, 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t('A' + i % 26);
    const Bytes script = ScriptImage(0x0B, text);
    sim::BoardOptions options;
    options.faults.corrupt_received_every = 7;
    options.voice_image_path = folder.File("voice.img");
    options.script_image_path = folder.File("script.img");
    for (const auto& [file, bytes] : {std::pair{options.voice_image_path, pack},
                                      std::pair{options.script_image_path, script}}) {
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Bytes expected = pack;
    expected.resize(14 * 128, 0xFF);
    for (int phase = 0; phase < 7; ++phase) {
        SCOPED_TRACE(phase);
        BoardStation s(options);
        for (int i = 0; i < phase; ++i) s.flash.RequestAreaInfo(FlashArea::script);
        const std::string path = folder.File("pack.QVPack");
        std::filesystem::remove(path);
        s.flash.StartAreaDownload(FlashArea::voice_pack, path);
        s.Pump();
        for (int i = 0; i < 1000 && s.flash.busy(); ++i) s.Tick();
        EXPECT_EQ(ReadFile(path), expected);
        s.flash.StartAreaDownload(FlashArea::script);
        s.Pump();
        for (int i = 0; i < 1000 && s.flash.busy(); ++i) s.Tick();
        ASSERT_EQ(s.scripts, 1);
        EXPECT_EQ(s.script_flags, 0x0B);
        EXPECT_EQ(s.script, text);
        EXPECT_TRUE(s.stops.empty()) << s.stops.front();
    }
}

}  // namespace
}  // namespace sky::console
