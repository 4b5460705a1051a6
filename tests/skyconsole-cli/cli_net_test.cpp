// skyconsole-cli over network links: a mission read and written through the
// simulated board served on TCP and UDP on 127.0.0.1, --forward copying the
// board's frames, and network names that do not parse.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/skyconsole-cli/cli_arguments.h"
#include "boardsim/net_runner.h"
#include "boardsim/simulated_board.h"
#include "link/capture_port.h"
#include "link/message_types.h"
#include "mission/mission_file.h"
#include "platform/frame_copier.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace sky::cli {
namespace {

using console::TMissionItem;
namespace mission = console::mission;

// The simulated board on a socket, served by a thread until the end of the test.
class BoardOnSocket {
public:
    // Port 0 lets the system choose a free port, which PortName() then reports. The thread starts
    // in the constructor's body, when the members it uses, the stop flag among them, have all been
    // built.
    explicit BoardOnSocket(sim::NetRunner::Kind kind) : runner_(kind, 0) {
        thread_ = std::thread([this] { runner_.Serve(board_, stop_, [](const std::string&) {}); });
    }
    // The flag must be set before the join, or the join would wait on a loop that has no reason to
    // end. After it the thread no longer uses the board or the runner, and they can be destroyed.
    ~BoardOnSocket() {
        stop_ = true;
        thread_.join();
    }
    std::string PortName() const { return runner_.StationPortName(); }

private:
    sim::SimulatedBoard board_;
    sim::NetRunner runner_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

using Result = test::ProgramRun;

// Runs the built program as its own process and returns its exit status and both outputs, so the
// tests see what a user at a shell would.
Result RunCli(std::vector<std::string> args) {
    return test::RunProgram(SKYCONSOLE_CLI_PATH, std::move(args));
}

// A file that cannot be opened gives an empty result, which differs from any mission saved here.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The positions are whole numbers in units of a ten-millionth of a degree: 557512440 is
// 55.7512440.
const std::vector<TMissionItem> kMission = {
    {.command = mission::kTakeoff},
    {.command = mission::kGotoNavpoint, .p1 = 557512440, .p2 = 376184230, .p3 = 60},
    {.command = mission::kLand},
    {.command = mission::kEndReturnHome},
};

// Each kind of socket gets a new folder and board, so a mission left by the TCP round cannot make
// the UDP round pass. Comparing the files byte by byte covers every field of every line.
TEST(SkyconsoleCliNet, MissionWrittenAndReadBackOverTcpAndUdp) {
    for (auto kind : {sim::NetRunner::Kind::tcp, sim::NetRunner::Kind::udp}) {
        test::TempFolder dir;
        const std::string file = dir.File("route.mission");
        ASSERT_FALSE(console::SaveMissionFile(file, kMission).has_value());
        BoardOnSocket board(kind);
        SCOPED_TRACE(board.PortName());
        const Result write = RunCli({"mission", "write", file, "--port", board.PortName()});
        EXPECT_EQ(write.status, kDone) << write.err;
        const std::string back = dir.File("back.mission");
        const Result read = RunCli({"mission", "read", back, "--port", board.PortName()});
        EXPECT_EQ(read.status, kDone) << read.err;
        EXPECT_EQ(FileBytes(back), FileBytes(file));
    }
}

TEST(SkyconsoleCliNet, ForwardSendsEveryGoodFrameAsADatagram) {
    // The test itself is the receiver. It binds to port 0 on the loopback address and asks for the
    // number it was given, so runs side by side do not collide.
    const int watcher = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(watcher, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(watcher, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    getsockname(watcher, reinterpret_cast<sockaddr*>(&address), &size);
    // The datagrams wait in the socket until the program has ended. The 1 MiB asked for gives them
    // room; what does not fit would be dropped.
    const int buffer = 1 << 20;
    setsockopt(watcher, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);

    test::TempFolder dir;
    BoardOnSocket board(sim::NetRunner::Kind::tcp);
    const Result read =
        RunCli({"mission", "read", dir.File("m.mission"), "--port", board.PortName(), "--forward",
                "127.0.0.1:" + std::to_string(ntohs(address.sin_port))});
    EXPECT_EQ(read.status, kDone) << read.err;

    // Each datagram is one whole frame with a good check; the version is among them.
    int frames = 0;
    bool version = false;
    std::vector<uint8_t> datagram(65536);
    pollfd p{watcher, POLLIN, 0};
    // With a timeout of 0 the poll takes only what is already queued, and the loop ends when the
    // queue is empty. That is enough because the program has finished by now.
    while (poll(&p, 1, 0) == 1) {
        const ssize_t n = recv(watcher, datagram.data(), datagram.size(), 0);
        ASSERT_GT(n, 0);
        const std::span<const uint8_t> bytes(datagram.data(), static_cast<size_t>(n));
        EXPECT_TRUE(HoldsGoodFrame(bytes));
        // Byte 1 is a length that leaves out two bytes of the frame, and no frame is shorter than
        // three: a length of 10 means 12 bytes, and 0 means 3. Equality shows that the datagram
        // holds nothing besides the frame.
        EXPECT_EQ(static_cast<size_t>(n), std::max<size_t>(size_t{bytes[1]} + 2, 3));
        // The top bit is not part of the message type, so it is masked off before the comparison.
        version = version || (bytes[2] & 0x7F) == msg::kFirmwareVersion;
        ++frames;
    }
    close(watcher);
    EXPECT_TRUE(version);
    EXPECT_GE(frames, 2);
}

TEST(SkyconsoleCliNet, BadNetworkNamesAndAddressesAreRefused) {
    // A label over 63 letters: no resolver finds it, none is asked.
    const std::string unresolvable = std::string(64, 'a') + ".invalid";
    // Kept in a named string because the table below stores only a pointer into it.
    const std::string cannot_forward = "skyconsole-cli: Cannot forward to " + unresolvable;
    const struct {
        std::vector<std::string> args;
        const char* err;  // the start of standard error
    } cases[] = {
        {{"mission", "read", "o", "--port", "tcp:5760"},
         "skyconsole-cli: \"tcp:5760\" is not a usable port name: the host is missing. Accepted: "
         "tcp:HOST:PORT"},
        {{"mission", "read", "o", "--port", "udp:x:1"}, "skyconsole-cli: \"udp:x:1\" is not"},
        {{"mission", "read", "o", "--port", "p", "--forward", "host:"},
         "skyconsole-cli: --forward: \"host:\" is not an address"},
        {{"mission", "read", "o", "--port", "p", "--forward"},
         "skyconsole-cli: --forward needs HOST:PORT"},
        {{"mission", "read", "o", "--port", "p", "--forward", unresolvable + ":14550"},
         cannot_forward.c_str()},
    };
    for (const auto& c : cases) {
        const Result r = RunCli(c.args);
        EXPECT_EQ(r.status, kBadCommand) << r.err;
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    }
    // Nothing listens there: a link error naming the address.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    // Binding finds a free port number and closing gives it back, so a connection to it meets no
    // listener.
    close(probe);
    const std::string name = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    test::TempFolder dir;
    const Result r = RunCli({"mission", "read", dir.File("o.mission"), "--port", name});
    // The name parses, so this is a link error and not a bad command as in the cases above.
    EXPECT_EQ(r.status, kLinkError);
    EXPECT_EQ(r.err.rfind("skyconsole-cli: Cannot connect to " + name + " within 5 s", 0), 0u)
        << r.err;
}

}  // namespace
}  // namespace sky::cli
