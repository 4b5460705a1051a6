// Lock files left beside a serial device: the rule for a stale one, and a
// real pseudo-terminal opened over one left by a killed program.
#include "platform/serial_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <QSerialPort>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/serial_port.h"
#include "tests/support/pty_pair.h"

namespace sky {
namespace {

TEST(SerialLockTest, EmptyUnfinishedOrEndedLocksAreStaleOthersAreNot) {
    // Age matters only while no process id can be read: an empty lock is stale after 5 seconds but
    // not at 0. With a full id the process decides, so 4242 is stale at once and 4343 not even
    // after 600 seconds. A lock from host hangar stays, because its process cannot be looked up
    // from here.
    const struct {
        const char* label;
        std::string content;
        int64_t age;
        bool stale;
    } cases[] = {
        {"empty", "", 5, true},
        {"empty, being written", "", 0, false},
        {"half a process id", "12a", 5, true},
        {"ended process", "4242\nskyconsole-cli\nfield\n", 0, true},
        {"ended process, no host", "4242\n", 0, true},
        {"running process", "4343\nskyconsole-cli\nfield\n", 600, false},
        {"another machine", "4242\nskyconsole-cli\nhangar\n", 600, false},
    };
    for (const auto& c : cases) {
        // The facts are plain values and a function, so the rule is tested without real files,
        // clocks or processes. Here 4343 is the one running process.
        const SerialLockFacts facts{.content = c.content,
                                    .age_seconds = c.age,
                                    .host = "field",
                                    .running = [](int64_t pid) { return pid == 4343; }};
        EXPECT_EQ(SerialLockIsStale(facts), c.stale) << c.label;
    }
}

TEST(SerialLockTest, ThePortOpensOverALockLeftByAKilledProgram) {
    test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const std::string device = pty.path().toStdString();
    const std::string lock = SerialLockPath(device);
    if (lock.empty()) GTEST_SKIP() << "no writable lock folder";
    const std::string host = [] {
        char name[256] = {};
        // One byte is held back, so the name ends in a zero even if it is cut short.
        gethostname(name, sizeof name - 1);
        return std::string(name);
    }();
    std::error_code no_link;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", no_link).filename();
    // The id 999999999 is above the highest one Linux gives out, so it cannot belong to a running
    // process.
    const struct {
        const char* label;
        std::string content;
        bool opens;
    } cases[] = {
        {"empty lock", "", true},
        {"lock of an ended process", "999999999\nskyconsole-cli\n" + host + "\n", true},
        // This running test, named as the port layer names it: a lock in use.
        {"lock of a running process", std::to_string(getpid()) + "\n" + self + "\n" + host + "\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::ofstream(lock, std::ios::binary) << c.content;
        // The file was written just now. Without moving its time back by 5 seconds, the empty lock
        // would pass for one still being written.
        const utimbuf old{.actime = time(nullptr) - 5, .modtime = time(nullptr) - 5};
        ASSERT_EQ(utime(lock.c_str(), &old), 0);
        if (c.content.empty()) {
            // The lock is where the port layer looks, and it refuses the port.
            QSerialPort plain(pty.path());
            ASSERT_FALSE(plain.open(QIODevice::ReadWrite));
        }
        SerialPort port(pty.path());
        QString error;
        EXPECT_EQ(port.Open(&error), c.opens) << error.toStdString();
        port.Close();
        // Clears a lock that is still there, such as the one in use that was respected, before the
        // next case.
        unlink(lock.c_str());
    }
}

}  // namespace
}  // namespace sky
