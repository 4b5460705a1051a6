// skyconsole-cli as a separate process, talking to the simulated board served
// on a pseudo-terminal: each subcommand, and each exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "apps/skyconsole-cli/cli_arguments.h"
#include "base/suite_version.h"
#include "boardsim/pty_runner.h"
#include "boardsim/simulated_board.h"
#include "link/capture_port.h"
#include "link/message_types.h"
#include "mission/mission_file.h"
#include "tests/support/elevation_tiles.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace sky::cli {
namespace {

using console::TMissionItem;
namespace mission = console::mission;

// The simulated board on a pseudo-terminal, served by a thread until the
// end of the test.
class BoardOnTerminal {
public:
    // The board is only built here; the thread waits for Serve(), so that Give() can first change
    // the board without two threads touching it.
    explicit BoardOnTerminal(sim::BoardOptions options = {}) : board_(std::move(options)) {}
    // A test may never call Serve(). Joining a thread that was not started would throw, so that is
    // checked first.
    ~BoardOnTerminal() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Bytes for the board before it is served (a block written beforehand).
    void Give(const std::vector<uint8_t>& bytes) { board_.Receive(bytes); }
    // Starts the thread and returns the terminal's path, to be used as the port name. Call it once
    // for each board, after any Give(): assigning over a running thread would end the test
    // program.
    const std::string& Serve() {
        thread_ = std::thread([this] { runner_.Serve(board_, stop_, [](const std::string&) {}); });
        return runner_.path();
    }

private:
    sim::SimulatedBoard board_;
    sim::PtyRunner runner_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

using Result = test::ProgramRun;

// err_terminal: standard error is a pseudo-terminal instead of a pipe.
Result RunCli(std::vector<std::string> args, bool err_terminal = false) {
    return test::RunProgram(SKYCONSOLE_CLI_PATH, std::move(args), {.err_terminal = err_terminal});
}

// Reads the bytes without text conversion. A file that cannot be opened reads as empty.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

const std::vector<TMissionItem> kMission = {
    {.command = mission::kTakeoff},
    {.command = mission::kGotoNavpoint, .p1 = 557512440, .p2 = 376184230, .p3 = 60},
    {.command = mission::kGotoBaseOffset, .p1 = -150, .p2 = 200, .p3 = 45},
    {.command = mission::kRepeat, .jump_line = 1, .p3 = 2},
    {.command = mission::kLand},
    {.command = mission::kEndReturnHome},
};

// Gives board options with only the faults changed, so a test can name the one fault it needs.
sim::BoardOptions Faults(sim::FaultOptions faults) {
    sim::BoardOptions options;
    options.faults = faults;
    return options;
}

// The board loses every 7th frame it receives, so the write succeeds only if lost lines are sent
// again. The same board serves both runs; the read therefore returns what the first run left on
// it.
TEST(SkyconsoleCli, MissionWrittenOverALossyLinkIsVerifiedAndReadsBack) {
    test::TempFolder dir;
    const std::string file = dir.File("route.mission");
    ASSERT_FALSE(console::SaveMissionFile(file, kMission).has_value());
    BoardOnTerminal board(Faults({.drop_received_every = 7}));
    const std::string port = board.Serve();

    const Result write = RunCli({"mission", "write", file, "--port", port});
    EXPECT_EQ(write.status, kDone) << write.err;
    EXPECT_EQ(write.out, "Mission written and verified: 6 lines\n");
    // Standard error is a pipe here, so no progress is printed and an empty text can be expected.
    EXPECT_EQ(write.err, "");

    const std::string back = dir.File("back.mission");
    // The joined form with an equals sign is accepted as well as two separate arguments.
    const Result read = RunCli({"mission", "read", back, "--port=" + port});
    EXPECT_EQ(read.status, kDone) << read.err;
    EXPECT_EQ(FileBytes(back), FileBytes(file));
}

// On a terminal, standard error shows the Write caption as it counts.
TEST(SkyconsoleCli, ProgressGoesToAStandardErrorThatIsATerminal) {
    test::TempFolder dir;
    const std::string file = dir.File("route.mission");
    ASSERT_FALSE(console::SaveMissionFile(file, kMission).has_value());
    BoardOnTerminal board;
    const Result write = RunCli({"mission", "write", file, "--port", board.Serve()}, true);
    EXPECT_EQ(write.status, kDone) << write.err;
    // The carriage return redraws the caption on the same line. The test looks for one caption of
    // the writing and one of the check, since others come in between.
    EXPECT_NE(write.err.find("\rmission write: 5..."), std::string::npos) << write.err;
    EXPECT_NE(write.err.find("\rmission write: Check 0..."), std::string::npos) << write.err;
}

TEST(SkyconsoleCli, SilentBoardIsALinkErrorNamingTheLine) {
    test::TempFolder dir;
    const std::string file = dir.File("route.mission");
    ASSERT_FALSE(console::SaveMissionFile(file, kMission).has_value());
    // The handshake's four requests and two lines, then nothing.
    BoardOnTerminal board(Faults({.silent_after = 6}));
    const std::string port = board.Serve();
    const Result write = RunCli({"mission", "write", file, "--port", port});
    EXPECT_EQ(write.status, kLinkError);
    // None of the six lines was read back, so the first is named and the other five are counted.
    EXPECT_EQ(write.err,
              "skyconsole-cli: The board stopped answering: line 1 and 5 more lines were not "
              "read back; the board's mission may differ from yours\n");

    const Result read = RunCli({"mission", "read", dir.File("out.mission"), "--port", port});
    EXPECT_EQ(read.status, kLinkError);
    // A read that fails must not leave an output file behind that could be taken for a mission.
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.mission")));
}

TEST(SkyconsoleCli, ConfigLoadListsWritesAndChecks) {
    test::TempFolder dir;
    const std::string saved = dir.File("board.qcfg");
    {
        // The block ends this board's thread before the second board starts; only the saved file
        // is carried over.
        BoardOnTerminal first;
        const Result save =
            RunCli({"config", "save", saved, "--port", first.Serve(), "--data", dir.path()});
        ASSERT_EQ(save.status, kDone) << save.err;
        EXPECT_EQ(save.out, "The configuration of the board was saved to \"" + saved + "\".\n");
    }
    // A second board whose safe altitude is 120 m instead of 100 m.
    BoardOnTerminal second;
    // Writes block 2 with 120 as the safe altitude. It has to come before Serve(), while no other
    // thread uses the board.
    second.Give(EncodeFrame(msg::kConfigWrite, {2, 54, 150, 0,  0,  0x81, 1,    0,  0,  0, 0, 120,
                                                1, 0,  90,  30, 90, 0x08, 0x98, 45, 30, 30}));
    const std::string port = second.Serve();

    // Without --yes the command lists the differences and leaves the board alone, so the next run
    // still finds something to write.
    const Result ask = RunCli({"config", "load", saved, "--port", port});
    EXPECT_EQ(ask.status, kBoardDiffers);
    EXPECT_NE(ask.out.find("safe_altitude"), std::string::npos) << ask.out;
    EXPECT_NE(ask.err.find("Nothing was written to the board."), std::string::npos) << ask.err;

    const Result load = RunCli({"config", "load", saved, "--port", port, "--yes"});
    EXPECT_EQ(load.status, kDone) << load.err;
    EXPECT_NE(load.out.find("every block reads back as saved"), std::string::npos) << load.out;

    // Nothing is left to write, so the run ends done even without --yes. This also confirms the
    // earlier load from a separate process.
    const Result again = RunCli({"config", "load", saved, "--port", port});
    EXPECT_EQ(again.status, kDone) << again.err;
    EXPECT_EQ(again.out, "The board already holds this configuration.\n");
}

// Over a link that loses one frame in 7 each way by chance, every transfer
// asks again for what was lost and ends done.
TEST(SkyconsoleCli, TransfersOverARandomlyLossyLinkEndDone) {
    test::TempFolder dir;
    const std::string saved = dir.File("board.qcfg");
    {
        // The reference file comes from a board without faults, so a later difference cannot come
        // from the first save.
        BoardOnTerminal first;
        ASSERT_EQ(RunCli({"config", "save", saved, "--port", first.Serve(), "--data", dir.path()})
                      .status,
                  kDone);
    }
    // A board whose safe altitude is 120 m instead of 100 m.
    BoardOnTerminal board(Faults({.lose_one_in = 7, .seed = 5}));
    board.Give(EncodeFrame(msg::kConfigWrite, {2, 54, 150, 0,  0,  0x81, 1,    0,  0,  0, 0, 120,
                                               1, 0,  90,  30, 90, 0x08, 0x98, 45, 30, 30}));
    const std::string port = board.Serve();
    const Result load = RunCli({"config", "load", saved, "--port", port, "--yes"});
    EXPECT_EQ(load.status, kDone) << load.err;
    EXPECT_NE(load.out.find("safe_altitude_m: board 120, file 100"), std::string::npos) << load.out;
    EXPECT_NE(load.out.find("every block reads back as saved"), std::string::npos) << load.out;

    const Result save =
        RunCli({"config", "save", dir.File("again.qcfg"), "--port", port, "--data", dir.path()});
    EXPECT_EQ(save.status, kDone) << save.err;
    // After the load the board must hold the first board's configuration, so saving it over the
    // same lossy link has to give the same bytes.
    EXPECT_EQ(FileBytes(dir.File("again.qcfg")), FileBytes(saved));

    const std::string file = dir.File("route.mission");
    ASSERT_FALSE(console::SaveMissionFile(file, kMission).has_value());
    const Result write = RunCli({"mission", "write", file, "--port", port});
    EXPECT_EQ(write.status, kDone) << write.err;
    EXPECT_EQ(write.out, "Mission written and verified: 6 lines\n");
}

// Every config save leaves a snapshot in the settings database; the history
// lists them and diff compares snapshots and files.
TEST(SkyconsoleCli, ConfigHistoryListsSnapshotsAndDiffComparesThem) {
    test::TempFolder dir;
    const std::string data = dir.path();
    const std::string saved = dir.File("board.qcfg");
    {
        BoardOnTerminal first;
        const std::string port = first.Serve();
        for (int i = 0; i < 2; ++i) {  // the second finds the same configuration
            // The same configuration saved twice adds one snapshot, not two. That is why the
            // second board's save becomes number 2 and the list below must not show a 3.
            const Result save = RunCli({"config", "save", saved, "--port", port, "--data", data});
            ASSERT_EQ(save.status, kDone) << save.err;
        }
    }
    BoardOnTerminal second;  // safe altitude 120 m instead of 100 m
    second.Give(EncodeFrame(msg::kConfigWrite, {2, 54, 150, 0,  0,  0x81, 1,    0,  0,  0, 0, 120,
                                                1, 0,  90,  30, 90, 0x08, 0x98, 45, 30, 30}));
    const std::string port = second.Serve();
    const Result save =
        RunCli({"config", "save", dir.File("second.qcfg"), "--port", port, "--data=" + data});
    ASSERT_EQ(save.status, kDone) << save.err;

    // The history needs the port because it lists the snapshots of the board that answers there.
    const Result list = RunCli({"config", "history", "--port", port, "--data", data});
    EXPECT_EQ(list.status, kDone) << list.err;
    EXPECT_NE(list.out.find("Configuration snapshots of unknown board (firmware now 2.0 build "
                            "6088)"),
              std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("  1  "), std::string::npos) << list.out;
    // The first snapshot has nothing before it to be compared with; the second shows how many
    // fields changed, here the altitude alone.
    EXPECT_NE(list.out.find(" UTC  2.0 build 6088  first snapshot\n"), std::string::npos);
    EXPECT_NE(list.out.find("  2  "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("2.0 build 6088  1 field\n"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("  3  "), std::string::npos) << list.out;

    // A is the first argument and B the second. No port is given: both sides come from the
    // database, and a difference is reported with the same status as a board that differs.
    const Result diff = RunCli({"config", "diff", "1", "2", "--data", data});
    EXPECT_EQ(diff.status, kBoardDiffers) << diff.err;
    EXPECT_NE(diff.out.find("1 field differ:\n  27/2 general, safe_altitude_m: A 100, B 120\n"),
              std::string::npos)
        << diff.out;
    // A file and a snapshot number can be mixed. Snapshot 1 and the file came from the same board,
    // so they must match.
    const Result same = RunCli({"config", "diff", saved, "1", "--data", data});
    EXPECT_EQ(same.status, kDone) << same.err;
    EXPECT_NE(same.out.find("The two configurations are the same."), std::string::npos);

    // Each case is refused with its own message: an unknown snapshot, a missing database, a
    // missing or extra argument, and an option given to the wrong command.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } refused[] = {
        {{"config", "diff", "1", "9", "--data", data},
         kBadCommand,
         "skyconsole-cli: there is no snapshot 9 in \"" + dir.File("tq_data") + "\"\n"},
        {{"config", "diff", "1", "2", "--data", dir.File("elsewhere")},
         kBadCommand,
         "skyconsole-cli: there is no settings database \"" + dir.File("elsewhere/tq_data") +
             "\"\n"},
        {{"config", "history", "--port", port, "--data", dir.File("elsewhere")},
         kBadCommand,
         "skyconsole-cli: there is no settings database \"" + dir.File("elsewhere/tq_data") +
             "\"\n"},
        {{"config", "diff", "1"},
         kBadCommand,
         "skyconsole-cli: config diff needs two snapshots or files\n"},
        {{"config", "history", "x", "--port", port},
         kBadCommand,
         "skyconsole-cli: unexpected argument \"x\"\n"},
        {{"mission", "read", "o", "--port", port, "--data", data},
         kBadCommand,
         "skyconsole-cli: --data belongs to config save, history and diff\n"},
    };
    for (const auto& c : refused) {
        const Result r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1];
        // Compares only the first line, whatever follows it. With no newline at all, npos + 1
        // wraps to 0 and the empty text fails the comparison.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.err) << r.err;
    }
    // The refused commands name this folder; merely looking for a database must not create it.
    EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere")));
}

// The stream is a temporary, so the file is flushed and closed at the end of the statement, before
// a program is started to read it.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The bytes run 1, 14, 27 and so on, and repeat after 256. Neighbouring 128-byte blocks differ in
// every byte, so a block written in its neighbour's place is noticed.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + 1);
    return b;
}

// Writing reports the file's own 300 bytes, but reading the voice area returns whole blocks: three
// of 128 make 384 bytes, the rest filled with 0xFF.
TEST(SkyconsoleCli, FlashPutIsReadBackAndGetReturnsTheArea) {
    test::TempFolder dir;
    const std::string file = dir.File("pack.QVPack");
    WriteBytes(file, Pattern(300));
    BoardOnTerminal board;
    const std::string port = board.Serve();
    const Result put = RunCli({"flash", "put", "voice", file, "--port", port});
    EXPECT_EQ(put.status, kDone) << put.err;
    EXPECT_EQ(put.out, "The voice pack was written and verified: 300 bytes\n");

    const std::string back = dir.File("back.QVPack");
    const Result get = RunCli({"flash", "get", "voice", back, "--port", port});
    EXPECT_EQ(get.status, kDone) << get.err;
    std::vector<uint8_t> expected = Pattern(300);
    expected.resize(384, 0xFF);  // whole blocks
    EXPECT_EQ(FileBytes(back), expected);
}

// A board's flash area kept in a file: what it holds before the run, and what
// it saved after each upload it took.
struct BoardWithFlash {
    // Points both flash areas at files in the test's folder. The board gets a copy of the options,
    // so the paths here stay usable for preparing an image before the run and for checking it
    // afterwards.
    explicit BoardWithFlash(const test::TempFolder& dir, sim::FaultOptions faults = {}) {
        options.faults = faults;
        options.voice_image_path = dir.File("board-voice.bin");
        options.script_image_path = dir.File("board-script.bin");
    }
    sim::BoardOptions options;
};

// The script as the board stores it: flags, text without zero bytes, 0, 0.
std::vector<uint8_t> ScriptImageOf(size_t text_bytes) {
    // The image is three bytes longer than the text: one for the flags and two zeros at the end. A
    // text of 152 bytes gives 155, and 1661 gives 1664. The letters repeat from A to Z, so the
    // text has no zero that could end it early.
    std::vector<uint8_t> image{0x0B};
    for (size_t i = 0; i < text_bytes; ++i) image.push_back(static_cast<uint8_t>('A' + i % 26));
    image.insert(image.end(), {0, 0});
    return image;
}

// Rounds up to a multiple of 128 and fills with 0xFF, the value of erased flash: 300 gives 427 /
// 128 = 3 blocks, or 384 bytes. A size that is already a multiple stays as it is, and an empty
// image stays empty.
std::vector<uint8_t> WholeBlocks(std::vector<uint8_t> bytes) {
    bytes.resize((bytes.size() + 127) / 128 * 128, 0xFF);
    return bytes;
}

// Frames 1 to 4 are the handshake's requests, 5 the write request, 6 to 8 the
// three blocks of 300 bytes and 9 the end marker, which this board loses: the
// board's information after it still says the area is empty, so the end
// marker goes again a second later and the board takes the image.
TEST(SkyconsoleCli, FlashPutWhoseEndMarkerIsLostSendsItAgain) {
    test::TempFolder dir;
    const std::string file = dir.File("script.bas");
    WriteBytes(file, Pattern(300));
    {
        BoardWithFlash flash(dir, {.drop_received_every = 9});
        BoardOnTerminal board(flash.options);
        const Result put = RunCli({"flash", "put", "script", file, "--port", board.Serve()});
        EXPECT_EQ(put.status, kDone) << put.err;
        EXPECT_EQ(put.out, "The script was written and verified: 300 bytes\n");
        // Reads the board's own image file, so the result does not rest on the program's word that
        // it verified the write.
        EXPECT_EQ(FileBytes(flash.options.script_image_path), WholeBlocks(Pattern(300)));
    }
    {
        // Unchecked, the tool cannot know, and says that it did not look.
        BoardOnTerminal board(Faults({.drop_received_every = 9}));
        // This board is new, so its frame count starts again. The run ends done, but the message
        // must say that nothing was read back.
        const Result put =
            RunCli({"flash", "put", "script", file, "--port", board.Serve(), "--no-verify"});
        EXPECT_EQ(put.status, kDone) << put.err;
        EXPECT_EQ(put.out, "The script was written (not read back): 300 bytes\n");
    }
}

// Frames lost both ways are sent again after a second: the voice pack goes
// up verified and comes back whole.
TEST(SkyconsoleCli, FlashTransfersOutlastLostFrames) {
    test::TempFolder dir;
    const std::string file = dir.File("pack.QVPack");
    WriteBytes(file, Pattern(1500));
    // The two counts act in opposite directions: one drops frames the board sends, the other
    // frames it receives. The 1500 bytes take 12 blocks, or 1536 bytes, so the transfer is long
    // enough to meet both.
    BoardWithFlash flash(dir, {.drop_every = 11, .drop_received_every = 9});
    BoardOnTerminal board(flash.options);
    const std::string port = board.Serve();
    const Result put = RunCli({"flash", "put", "voice", file, "--port", port});
    EXPECT_EQ(put.status, kDone) << put.err;
    EXPECT_EQ(FileBytes(flash.options.voice_image_path), WholeBlocks(Pattern(1500)));
    const std::string back = dir.File("back.QVPack");
    const Result get = RunCli({"flash", "get", "voice", back, "--port", port});
    EXPECT_EQ(get.status, kDone) << get.err;
    EXPECT_EQ(FileBytes(back), WholeBlocks(Pattern(1500)));
}

// A board that misreads every 7th request answers with another block (or
// takes other data): the station asks again, and never reports done unless
// the file and the board hold the same.
TEST(SkyconsoleCli, FlashOverABoardThatMisreadsRequestsIsNeverWrong) {
    test::TempFolder dir;
    const std::vector<uint8_t> stored = ScriptImageOf(1661);  // 13 whole blocks
    BoardWithFlash flash(dir, {.corrupt_received_every = 7});
    // The image is in place before the board is built, so it is what the board holds at the start.
    WriteBytes(flash.options.script_image_path, stored);
    BoardOnTerminal board(flash.options);
    const std::string port = board.Serve();
    const std::string out = dir.File("read.bas");
    // One board serves all the runs, so the misread request need not fall at the same point each
    // time. A read has to succeed every time and give exactly the stored bytes.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const Result get = RunCli({"flash", "get", "script", out, "--port", port});
        EXPECT_EQ(get.status, kDone) << get.err;
        EXPECT_EQ(FileBytes(out), stored);
    }
    const std::string file = dir.File("new.bas");
    const std::vector<uint8_t> script = ScriptImageOf(300);
    WriteBytes(file, script);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const Result put = RunCli({"flash", "put", "script", file, "--port", port});
        // A write may fail on this board, but only openly: "done" requires the right image on the
        // board, and other endings need a failure status, a message and no success text.
        if (put.status == kDone) {
            EXPECT_EQ(FileBytes(flash.options.script_image_path), WholeBlocks(script));
        } else {
            EXPECT_TRUE(put.status == kBoardDiffers || put.status == kLinkError) << put.status;
            EXPECT_EQ(put.out, "");
            EXPECT_NE(put.err, "");
        }
    }
}

// flash get script writes the script as flash put takes it (flags, text,
// two zero bytes), not the erased rest of its last block; an empty area is
// said and writes nothing.
TEST(SkyconsoleCli, FlashGetWritesTheScriptItselfAndSaysWhenAnAreaIsEmpty) {
    test::TempFolder dir;
    const std::vector<uint8_t> stored = ScriptImageOf(152);
    BoardWithFlash flash(dir);
    // The image has 155 bytes, 152 of text and 3 around it, so it ends inside its second block.
    // The file read back must end there too, without the 0xFF bytes after it.
    WriteBytes(flash.options.script_image_path, stored);
    BoardOnTerminal board(flash.options);
    const std::string port = board.Serve();
    const std::string script = dir.File("read.bas");
    const Result get = RunCli({"flash", "get", "script", script, "--port", port});
    EXPECT_EQ(get.status, kDone) << get.err;
    EXPECT_EQ(get.out, "The script was read: 155 bytes written to " + script + "\n");
    EXPECT_EQ(FileBytes(script), stored);

    // No voice image was written in this folder, so the area is empty. That is reported with the
    // status for a differing board, not as a link error.
    const std::string voice = dir.File("read.QVPack");
    const Result empty = RunCli({"flash", "get", "voice", voice, "--port", port});
    EXPECT_EQ(empty.status, kBoardDiffers);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err,
              "skyconsole-cli: The board's voice pack area is empty; nothing was written.\n");
    EXPECT_FALSE(std::filesystem::exists(voice));

    test::TempFolder other;
    BoardWithFlash erased(other);
    // Here the image file exists but has no bytes, and the area must count as empty as well. The
    // output path is the script read above, to show that an empty area does not overwrite an
    // earlier file.
    WriteBytes(erased.options.script_image_path, {});
    BoardOnTerminal blank(erased.options);
    const Result none = RunCli({"flash", "get", "script", script, "--port", blank.Serve()});
    EXPECT_EQ(none.status, kBoardDiffers);
    EXPECT_EQ(none.err, "skyconsole-cli: The board's script area is empty; nothing was written.\n");
    EXPECT_EQ(FileBytes(script), stored);  // the earlier file stays
}

// The port "p" is never reached in the refused cases: even a missing mission file is reported as a
// bad command, so the file is looked at before the port. A device that does not exist is a link
// error.
TEST(SkyconsoleCli, BadCommandLinesAndUnusablePorts) {
    test::TempFolder dir;
    const struct {
        std::vector<std::string> args;
        int status;
        const char* err;  // the start of standard error
    } cases[] = {
        {{}, kBadCommand, "skyconsole-cli: a command is needed\n"},
        {{"mission", "write", "x.mission"}, kBadCommand, "skyconsole-cli: --port is needed\n"},
        {{"mission", "send", "x", "--port", "p"},
         kBadCommand,
         "skyconsole-cli: unknown command \"mission send\"\n"},
        {{"flash", "put", "music", "f", "--port", "p"},
         kBadCommand,
         "skyconsole-cli: flash put needs the area: voice or script\n"},
        {{"mission", "read", "o", "--port", "p", "--yes"},
         kBadCommand,
         "skyconsole-cli: --yes belongs to config load\n"},
        {{"mission", "write", dir.File("missing.mission"), "--port", "p"},
         kBadCommand,
         "skyconsole-cli: "},
        {{"mission", "read", dir.File("o.mission"), "--port", dir.File("no-such-device")},
         kLinkError,
         "skyconsole-cli: "},
    };
    for (const auto& c : cases) {
        const Result r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // The match must be at position 0, so this checks how the text starts. Two cases give only
        // the program's name, leaving the wording of the reason open.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Help and version work without a port and print to standard output, with the status for
    // success.
    const Result help = RunCli({"--help"});
    EXPECT_EQ(help.status, kDone);
    EXPECT_EQ(help.out, CliUsage());
    const Result version = RunCli({"--version"});
    EXPECT_EQ(version.status, kDone);
    EXPECT_EQ(version.out, std::string("skyconsole-cli ") + kSuiteVersion + "\n");
}

// The hill case: line 2 crosses a 300 m plateau at 210 m above a home 100 m
// high, 10 m over it; the leg back home passes the hill well to the north.
TEST(SkyconsoleCli, MissionProfileNamesTheLineAndClearanceOverTheHill) {
    test::TempFolder dir;
    // The tile's name gives its south-west corner, so it covers 55 to 56 N and 73 to 74 E. The
    // home and all the points of this mission lie inside it.
    test::WriteBytes(dir.File("N55E073.hgt"), test::HillTileBytes());
    const std::string file = dir.File("hill.mission");
    // Positions are degrees times ten million, so 733000000 is 73.3 E. The height is counted from
    // the home: 210 over a home at 100 m is 310 m, which leaves 10 m above the 300 m plateau.
    const std::vector<TMissionItem> hill = {
        {.command = mission::kGotoNavpoint, .p1 = 555000000, .p2 = 733000000, .p3 = 210},
        {.command = mission::kGotoNavpoint, .p1 = 555000000, .p2 = 738000000, .p3 = 210},
        {.command = mission::kGotoNavpoint, .p1 = 558000000, .p2 = 738000000, .p3 = 210},
        {.command = mission::kEndReturnHome},
    };
    ASSERT_FALSE(console::SaveMissionFile(file, hill).has_value());
    // The order matters: the last element, at index 6, is the home position that a later step
    // replaces.
    const std::vector<std::string> base = {"mission",           "profile", file,       "--terrain",
                                           dir.path().string(), "--home",  "55.5,73.2"};
    Result r = RunCli(base);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines;
    // Splits the output at each newline. Text after the last newline would not be counted as a
    // line.
    for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(r.out.substr(at, end - at));
    }
    ASSERT_GT(lines.size(), 100u);
    EXPECT_EQ(lines.front(), "distance_m,lat,lon,planned_m,terrain_m,clearance_m");
    // The path starts at home: planned 100 + 210 = 310 m, ground 100 m, clearance 210 m.
    EXPECT_EQ(lines[1], "0.0,55.5000000,73.2000000,310.0,100.0,210.0");
    EXPECT_EQ(lines.back().rfind("min clearance 10 m at line 2, distance ", 0), 0u) << lines.back();

    std::vector<std::string> limited = base;
    // The smallest clearance, 10 m, is below the limit of 30, so the status turns to 1. Without a
    // limit the same profile ended with 0.
    limited.insert(limited.end(), {"--limit", "30", "--step", "100"});
    r = RunCli(limited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("min clearance 10 m at line 2"), std::string::npos);

    // Only the hill's tile: the home far to the west has no data.
    std::vector<std::string> west = base;
    // 72.5 E is west of the tile's edge at 73, so the ground height at home is unknown. All
    // planned heights build on it, which makes this an error and not a partial result.
    west[6] = "55.5,72.5";
    r = RunCli(west);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no elevation data at home"), std::string::npos) << r.err;

    // In order: no terrain folder, a folder that does not exist, a home without a longitude, a
    // step of 0 and a missing mission file. All share status 2, apart from the 1 of a path that is
    // too low.
    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"mission", "profile", file, "--home", "55.5,73.2"},
             {"mission", "profile", file, "--terrain", dir.File("none"), "--home", "55.5,73.2"},
             {"mission", "profile", file, "--terrain", dir.path().string(), "--home", "55.5"},
             {"mission", "profile", file, "--terrain", dir.path().string(), "--home", "55.5,73.2",
              "--step", "0"},
             {"mission", "profile", dir.File("none.mission"), "--terrain", dir.path().string(),
              "--home", "55.5,73.2"}}) {
        EXPECT_EQ(RunCli(bad).status, 2) << bad.back();
    }
}

// Flat ground 100 m high under the first half of the path, no tile under
// the second: the clearance over the known half is 200 m, but the path as a
// whole is never "clear".
TEST(SkyconsoleCli, MissionProfileNeverCallsGroundWithoutDataClear) {
    test::TempFolder dir;
    test::WriteBytes(dir.File("N55E073.hgt"), test::HillTileBytes());
    const std::string file = dir.File("half.mission");
    // The path runs east from 73.5 to 74.5 and the tile ends at 74, so exactly half has data. At
    // 200 m above a home on the same flat ground, the known half has 200 m of clearance.
    const std::vector<TMissionItem> half = {
        {.command = mission::kGotoNavpoint, .p1 = 552000000, .p2 = 745000000, .p3 = 200},
        {.command = mission::kEndRepeatMission},
    };
    ASSERT_FALSE(console::SaveMissionFile(file, half).has_value());
    const std::vector<std::string> base = {"mission", "profile", file, "--terrain",
                                           dir.path().string(), "--home", "55.2,73.5"};
    struct Case {
        std::vector<std::string> options;
        int status;
    };
    // With a limit, ground without data fails the check even though 200 m is well above 30.
    // --accept-unknown lifts only that: a limit of 250 still fails on the known half. Without a
    // limit nothing is judged.
    const Case cases[] = {
        {{}, kDone},
        {{"--limit", "30"}, 1},
        {{"--limit", "30", "--accept-unknown"}, kDone},
        {{"--limit", "250", "--accept-unknown"}, 1},  // the known half is still judged
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = base;
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = RunCli(args);
        SCOPED_TRACE(r.out.substr(r.out.rfind("min clearance")));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.out.find("min clearance 200 m at line 1"), std::string::npos);
        // The summary and the note about unknown ground must appear in all four cases, whether or
        // not the option accepts it.
        const size_t note = r.out.find(" m (50 %) of the path without elevation data\n");
        ASSERT_NE(note, std::string::npos);
        // Steps back to the start of the note's line, where the number of metres stands, and
        // parses it from there.
        const size_t start = r.out.rfind('\n', note) + 1;
        const long metres = std::stol(r.out.substr(start, note - start));
        // One degree of longitude is about 111.3 km times the cosine of 55.2, or 63.5 km; half of
        // that is near 31800 m. The tolerance leaves room for the earth model and the sampling
        // step.
        EXPECT_NEAR(metres, 31800, 200);  // half a degree of longitude at 55.2 N
    }
}

}  // namespace
}  // namespace sky::cli
