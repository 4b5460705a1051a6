// The boardsim program, run as a separate process: it names its terminal on
// the first line and answers a version request sent to that terminal; its
// command line is answered on the right stream with the right exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/suite_version.h"
#include "boardsim/board_cli.h"
#include "link/capture_port.h"
#include "link/link.h"
#include "link/message_types.h"
#include "tests/support/temp_folder.h"

// BoardsimProcess starts the program with its output streams on pipes, and each test compares what
// arrives there, plus the exit status, with exact text. The tests read a stream first and ask for
// the status afterwards, because Wait has no time limit and a child blocked on a full pipe would
// not end. The first test also talks to the running program through the terminal it names, using
// the link's own TLink as decoder.
extern char** environ;

namespace sky::sim::test {
namespace {

// Waits for input on fd; the bound only keeps a broken build from hanging.
bool WaitReadable(int fd) {
    // A closed writer also makes poll return 1, so the read that follows sees end of file. Only a
    // timeout of 10 seconds or an error gives false.
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 10000) == 1;
}

// Reads fd until its writer closes it.
std::string ReadToEnd(int fd) {
    // A timeout or a read error ends the loop as well, and the caller then gets the text read so
    // far.
    std::string text;
    char chunk[512];
    ssize_t n;
    while (WaitReadable(fd) && (n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, n);
    return text;
}

// Owns one child and the read ends of its two pipes. A positive pid_ means the child has not been
// reaped yet.
class BoardsimProcess {
public:
    // Standard output and error come back through pipes; stdout_file sends
    // standard output to that file instead.
    explicit BoardsimProcess(std::vector<std::string> args, const char* stdout_file = nullptr) {
        int out[2], err[2];
        // O_CLOEXEC closes the original pipe ends in the child at exec. The copies made by dup2
        // lack the flag, so the child keeps just its standard streams, and their end of file comes
        // when it exits.
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdout_file != nullptr) {
            // Without O_CREAT the file must already exist. No child descriptor then refers to the
            // output pipe, so reading out_ ends at once.
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_file, O_WRONLY, 0);
        } else {
            posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        }
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        // The program path becomes argv[0]. It has to be inserted before the pointers below are
        // taken, since inserting moves the strings they point into.
        args.insert(args.begin(), BOARDSIM_PATH);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn returns the error number itself, so 0 is success.
        EXPECT_EQ(posix_spawn(&pid_, BOARDSIM_PATH, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to drop its write ends, or the pipes would stay open after the child
        // exits and every read to the end would run into the poll timeout.
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    // A test left early by a failed ASSERT still ends and reaps its child here.
    ~BoardsimProcess() {
        if (pid_ > 0) Stop();
        close(out_);
        close(err_);
    }
    std::string ReadLine() {
        std::string line;
        // Reading one byte at a time leaves whatever follows the newline in the pipe for a later
        // call.
        char c;
        while (WaitReadable(out_) && read(out_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    std::string Output() { return ReadToEnd(out_); }
    std::string Errors() { return ReadToEnd(err_); }
    // Waits for the program to end by itself.
    int Wait() {
        // The result is the raw waitpid status, so callers check WIFEXITED before WEXITSTATUS.
        // Clearing pid_ keeps the destructor from signalling a process number that the system may
        // have given to another process.
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }
    int Stop() {
        // A child that has already ended stays a zombie until Wait reaps it, so the signal still
        // goes to the right process and the exit status is unchanged.
        kill(pid_, SIGTERM);
        return Wait();
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

TEST(BoardsimApp, AnswersAVersionRequestOnItsTerminal) {
    BoardsimProcess process({"--build", "6100"});
    const std::string first = process.ReadLine();
    // rfind with position 0 tests for a prefix. "boardsim: " is 10 characters long, so substr(10)
    // below starts at "/dev/".
    ASSERT_EQ(first.rfind("boardsim: /dev/", 0), 0u) << first;
    const std::string path = first.substr(10);

    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0) << path;
    // Raw mode turns off echo, line buffering and character translation, which would otherwise
    // change or hold back the bytes of a binary frame.
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);

    const std::vector<uint8_t> request = EncodeFrame(msg::kRequestVersion, {});
    ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    TLink station;
    // A read may return any part of a frame, so chunks are fed until the version has been decoded.
    // Silence or a closed terminal ends the loop and fails the checks below instead of hanging.
    while (!station.flags.version_ok && WaitReadable(fd)) {
        uint8_t chunk[256];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        station.Feed(std::span<const uint8_t>(chunk, static_cast<size_t>(n)));
    }
    close(fd);
    EXPECT_TRUE(station.flags.version_ok);
    EXPECT_EQ(station.telemetry.fw_version.build, 6100);
    // Exit status 0 after SIGTERM means that the program handles the signal and leaves normally; a
    // death by the signal would fail WIFEXITED.
    const int status = process.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(BoardsimApp, RefusesBadOptionsWithUsage) {
    BoardsimProcess process({"--build", "nope"});
    EXPECT_EQ(process.ReadLine(), "");  // nothing on standard output
    // Stop instead of Wait, so a program that wrongly kept running would be ended and fail the
    // check.
    const int status = process.Stop();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

// The command lines that end at once: what goes where and the exit status.
TEST(BoardsimApp, HelpVersionAndBadCommandLines) {
    const std::string usage = BoardUsage();
    const std::string version = std::string("boardsim ") + kSuiteVersion + "\n";
    // A valid option before --help does not hide the help, while a faulty option after --help
    // still wins and gives status 2.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"-h"}, 0, usage, ""},
        {{"--build", "5000", "--help"}, 0, usage, ""},
        {{"--version"}, 0, version, ""},
        {{"--build", "nope"},
         2,
         "",
         "boardsim: --build needs a whole number from 1 to 32767, not \"nope\"\n\n" + usage},
        {{"--fast"}, 2, "", "boardsim: unknown option --fast\n\n" + usage},
        {{"--version=2"}, 2, "", "boardsim: --version takes no value\n\n" + usage},
        {{"--help", "--drop-every"}, 2, "", "boardsim: --drop-every needs a value\n\n" + usage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        BoardsimProcess process(c.args);
        // Standard output is drained first; the error text is short enough to wait in its pipe
        // meanwhile.
        EXPECT_EQ(process.Output(), c.out);
        EXPECT_EQ(process.Errors(), c.err);
        const int status = process.Wait();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
    }
}

TEST(BoardsimApp, UsageThatCannotBeWrittenIsAnError) {
    // Writes to /dev/full fail for lack of space. The status is 1, apart from the 2 used for a bad
    // command line.
    BoardsimProcess process({"--help"}, "/dev/full");
    EXPECT_EQ(process.Errors(), "boardsim: cannot write to standard output\n");
    const int status = process.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// A board that cannot start (its script file does not fit the area, one file
// named for both areas however it is spelt) ends the program with the reason
// and a failure status, not an abort.
TEST(BoardsimApp, ABoardThatCannotStartEndsWithItsReason) {
    const ::sky::test::TempFolder folder;
    const std::string script = folder.File("script.bin");
    // The temporary stream is closed at the end of the statement, so the whole file is on disk
    // before the program starts. Its 70000 bytes exceed the 65536 allowed.
    std::ofstream(script, std::ios::binary) << std::string(70000, 'x');
    const std::string image = folder.File("image.bin");
    std::ofstream(image, std::ios::binary) << std::string(300, 'v');
    // The two links give the image other names, so comparing path texts would not find that they
    // are one file. In the last case the file does not exist yet and only the spelling "./"
    // differs.
    std::filesystem::create_hard_link(image, folder.File("hard.bin"));
    std::filesystem::create_symlink(image, folder.File("soft.bin"));
    const std::string one_file = " are one file; each area needs a file of its own\n";
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--script-image", script},
         "boardsim: cannot load the script image: Cannot read file \"" + script +
             "\": larger than 65536 bytes\n"},
        {{"--voice-image", image, "--script-image", image},
         "boardsim: the voice pack image " + image + " and the script image " + image + one_file},
        {{"--voice-image", folder.File("hard.bin"), "--script-image", image},
         "boardsim: the voice pack image " + folder.File("hard.bin") + " and the script image " +
             image + one_file},
        {{"--voice-image", image, "--script-image", folder.File("soft.bin")},
         "boardsim: the voice pack image " + image + " and the script image " +
             folder.File("soft.bin") + one_file},
        {{"--voice-image", folder.File("new.bin"), "--script-image", folder.File("./new.bin")},
         "boardsim: the voice pack image " + folder.File("new.bin") + " and the script image " +
             folder.File("./new.bin") + one_file},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        BoardsimProcess process(c.args);
        EXPECT_EQ(process.Output(), "");
        EXPECT_EQ(process.Errors(), c.error);
        const int status = process.Wait();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
    }
    // The refusal has to come before either image file is created.
    EXPECT_FALSE(std::filesystem::exists(folder.File("new.bin")));
}

}  // namespace
}  // namespace sky::sim::test
