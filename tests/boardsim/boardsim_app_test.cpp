// The boardsim program, run as a separate process: it names its terminal on
// the first line and answers a version request sent to that terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "link/capture_port.h"
#include "link/link.h"
#include "link/message_types.h"

extern char** environ;

namespace sky::sim::test {
namespace {

// Waits for input on fd; the bound only keeps a broken build from hanging.
bool WaitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 10000) == 1;
}

class BoardsimProcess {
public:
    explicit BoardsimProcess(std::vector<std::string> args) {
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), BOARDSIM_PATH);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, BOARDSIM_PATH, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        out_ = out[0];
    }
    ~BoardsimProcess() {
        if (pid_ > 0) Stop();
        close(out_);
    }
    std::string ReadLine() {
        std::string line;
        char c;
        while (WaitReadable(out_) && read(out_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    int Stop() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

TEST(BoardsimApp, AnswersAVersionRequestOnItsTerminal) {
    BoardsimProcess process({"--build", "6100"});
    const std::string first = process.ReadLine();
    ASSERT_EQ(first.rfind("boardsim: /dev/", 0), 0u) << first;
    const std::string path = first.substr(10);

    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0) << path;
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);

    const std::vector<uint8_t> request = EncodeFrame(msg::kRequestVersion, {});
    ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    TLink station;
    while (!station.flags.version_ok && WaitReadable(fd)) {
        uint8_t chunk[256];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        station.Feed(std::span<const uint8_t>(chunk, static_cast<size_t>(n)));
    }
    close(fd);
    EXPECT_TRUE(station.flags.version_ok);
    EXPECT_EQ(station.telemetry.fw_version.build, 6100);
    const int status = process.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(BoardsimApp, RefusesBadOptionsWithUsage) {
    BoardsimProcess process({"--build", "nope"});
    EXPECT_EQ(process.ReadLine(), "");  // nothing on standard output
    const int status = process.Stop();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
}  // namespace sky::sim::test
