/*
 * Checks how the program copes with ModemManager taking hold of a serial port: spotting its AT
 * commands in the incoming bytes, explaining why a port is busy, and keeping the packaged udev
 * rules in step with the known adapters. The advice texts are tested against made-up process and
 * device trees, while the busy and probe tests use real pseudo-terminals. Because root may open an
 * exclusively held terminal, the tests of a refused open run their check without root and judge
 * what comes back.
 */
#include "platform/modem_manager.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSignalSpy>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>

#include "platform/serial_port.h"
#include "tests/support/pty_pair.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_folder.h"
#include "tests/support/without_root.h"

namespace sky {
namespace {

namespace fs = std::filesystem;

// The span only borrows the text. A temporary string lasts to the end of the full expression, so
// Bytes("AT\r") may be passed straight to a call but not kept for later.
std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A command counts only if AT opens a line and a carriage return ends it. In the binary case the
// bytes read "UAT\r", so AT is not at the start.
TEST(ModemProbeWatchTest, FindsAnAtCommandAtTheStartOfALine) {
    const struct {
        const char* label;
        std::string bytes;
        bool seen;
    } cases[] = {
        {"bare AT", "AT\r", true},
        {"echo off", "ATE0\r", true},
        {"capabilities after a line", "boot ok\r\nAT+GCAP\r\n", true},
        {"query", "AT+CPIN?\r", true},
        {"binary before a new line", std::string("\x55\x41\x54\x0d", 4), false},
        {"inside a line", "CHAT\r", false},
        {"no carriage return", "AT+GCAP\n", false},
        {"lower case", "at\r", false},
        {"text with a space", "AT home\r", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ModemProbeWatch whole;
        EXPECT_EQ(whole.Feed(Bytes(c.bytes)), c.seen);
        EXPECT_EQ(whole.Seen(), c.seen);
        // The same bytes one at a time, as a slow port hands them over.
        ModemProbeWatch split;
        // The return value is ignored here because only the feed that completes a command reports
        // it; Seen keeps the result.
        for (char b : c.bytes) split.Feed(Bytes(std::string(1, b)));
        EXPECT_EQ(split.Seen(), c.seen);
    }
}

TEST(ModemProbeWatchTest, AnswersOnceAndOnlyForTheStartOfAConnection) {
    ModemProbeWatch watch;
    EXPECT_TRUE(watch.Feed(Bytes("AT\r")));
    EXPECT_FALSE(watch.Feed(Bytes("ATE0\r")));
    EXPECT_TRUE(watch.Seen());

    ModemProbeWatch late;
    // The filler and the newline use up exactly kWatchedBytes. The newline puts the next AT at the
    // start of a line, so only its late arrival can rule it out.
    late.Feed(Bytes(std::string(ModemProbeWatch::kWatchedBytes - 1, '\x55') + "\n"));
    EXPECT_FALSE(late.Feed(Bytes("AT\r")));
    EXPECT_FALSE(late.Seen());
}

// A /proc and a /sys of our own: processes with their names and open files,
// and the USB adapter behind a tty.
class FakeSystem {
public:
    // Without open_file the process runs with an empty fd folder, which is how the cases below
    // show a holder that cannot be seen. The link's target need not exist, and its name, 7, is
    // just some descriptor number.
    void Process(int pid, const std::string& program, const std::string& open_file = {}) {
        const fs::path dir = folder_ / "proc" / std::to_string(pid);
        WriteFile(dir / "comm", program + "\n");
        fs::create_directories(dir / "fd");
        if (!open_file.empty()) fs::create_symlink(open_file, dir / "fd" / "7");
    }
    // As in the real tree, the tty's device link leads to the USB interface folder, while the ids
    // lie one level up in the folder of the device itself. The lookup has to follow the link and
    // then climb.
    void UsbTty(const std::string& tty, const char* vendor, const char* product) {
        const fs::path usb = folder_ / "sys" / "devices" / "usb1" / "1-2";
        WriteFile(usb / "idVendor", std::string(vendor) + "\n");
        WriteFile(usb / "idProduct", std::string(product) + "\n");
        fs::create_directories(usb / "1-2:1.0");
        fs::create_directories(folder_ / "sys" / "class" / "tty" / tty);
        fs::create_symlink(usb / "1-2:1.0", folder_ / "sys" / "class" / "tty" / tty / "device");
    }
    std::string proc() const { return (folder_ / "proc").string(); }
    std::string sys() const { return (folder_ / "sys").string(); }

private:
    test::TempFolder folder_;
};

TEST(BusyPortAdviceTest, NamesWhoHoldsThePortAndWhatToDo) {
    test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const std::string device = pty.path().toStdString();
    // The last part of the path is the tty's name under sys/class/tty; for /dev/pts/3 it would be
    // "3".
    const std::string tty = fs::path(device).filename().string();
    const std::string ignore_line =
        "echo 'ATTRS{idVendor}==\"0483\", ATTRS{idProduct}==\"5740\", "
        "ENV{ID_MM_DEVICE_IGNORE}=\"1\"' | sudo tee -a "
        "/etc/udev/rules.d/70-skystation-local.rules";

    const struct {
        const char* label;
        int open_errno;
        std::function<void(FakeSystem&)> setup;
        std::string expected;  // the advice holds this; empty: no advice at all
        std::string not_expected;
    } cases[] = {
        {"no permission is not busy", EACCES, [&](FakeSystem& s) { s.Process(9, "ModemManager"); },
         "", ""},
        {"ModemManager holds a USB adapter", EBUSY,
         [&](FakeSystem& s) {
             // With the USB ids at hand the advice can offer a rule for this one adapter; the next
             // case has none and must fall back to stopping the service.
             s.Process(9, "ModemManager", device);
             s.UsbTty(tty, "0483", "5740");
         },
         "ModemManager is probing " + device +
             " for a modem, as it does for a few seconds after plug-in: connect again in a "
             "moment, or keep it away from this adapter for good with\n    " +
             ignore_line + "\nand plug the adapter in again.",
         ""},
        {"ModemManager holds a device without USB", EBUSY,
         [&](FakeSystem& s) { s.Process(9, "ModemManager", device); },
         "or stop it while you fly with\n    sudo systemctl stop ModemManager", "ATTRS"},
        {"another program holds it", EBUSY,
         [&](FakeSystem& s) {
             // ModemManager runs but does not have the port open, so the blame must go to process
             // 42 alone.
             s.Process(9, "ModemManager");
             s.Process(42, "minicom", device);
         },
         "The port " + device +
             " is in use by minicom (process 42): close it there and connect "
             "again.",
         "ModemManager"},
        {"holder hidden, ModemManager running", EBUSY,
         [&](FakeSystem& s) {
             // Nobody is seen holding the port, so a running ModemManager is named only as the
             // likely cause.
             s.Process(9, "ModemManager");
             s.UsbTty(tty, "0483", "5740");
         },
         "is busy, most likely because ModemManager is probing it", ""},
        {"holder hidden, no ModemManager", EBUSY, [&](FakeSystem& s) { s.Process(9, "bash"); },
         "The port " + device + " is in use by another program: close it there and connect again.",
         "ModemManager"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new tree for each case keeps the processes and links of one case out of the next.
        FakeSystem system;
        c.setup(system);
        const std::string advice =
            BusyPortAdvice(device, c.open_errno, system.proc(), system.sys());
        // Searching for an empty string always succeeds, so the empty case needs an exact
        // comparison. For the same reason an empty not_expected is skipped below, where it would
        // always fail.
        if (c.expected.empty()) {
            EXPECT_EQ(advice, "");
            continue;
        }
        EXPECT_NE(advice.find(c.expected), std::string::npos) << advice;
        if (!c.not_expected.empty()) {
            EXPECT_EQ(advice.find(c.not_expected), std::string::npos) << advice;
        }
    }
}

TEST(BusyPortAdviceTest, FindsTheProcessesThatHoldARealPort) {
    test::PtyPair pty;  // keeps the terminal open in this process
    ASSERT_TRUE(pty.ok());
    bool found_self = false;
    // Other processes may have the terminal open too, so the test looks for its own pid instead of
    // expecting a single entry.
    for (const PortHolder& holder : PortHolders(pty.path().toStdString())) {
        if (holder.pid == getpid()) found_self = true;
    }
    EXPECT_TRUE(found_self);
    EXPECT_TRUE(PortHolders("/dev/no-such-port").empty());
}

// The terminal this process holds exclusively, as ModemManager does, opened
// by somebody else: the kernel refuses it as busy (root would get it anyway).
class ExclusivePortTest : public ::testing::Test {
protected:
    // TIOCEXCL works on an open descriptor and refuses later opens, so the holder must open the
    // port first. O_NOCTTY keeps the terminal from becoming this process's controlling one.
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        const QByteArray path = QFile::encodeName(pty.path());
        // Open to all, so that only the exclusive hold keeps "nobody" out.
        ASSERT_EQ(chmod(path.constData(), 0666), 0);
        holder = ::open(path.constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
    }
    // TearDown runs even when SetUp fails halfway, and then holder may still be -1.
    void TearDown() override {
        if (holder >= 0) ::close(holder);
    }
    test::PtyPair pty;
    int holder = -1;
};

TEST_F(ExclusivePortTest, IsBusyToAnotherUser) {
    const std::string device = pty.path().toStdString();
    // The error number and the advice come back as one string, split at the first bar. Only the
    // port's name is checked in the advice, since the holder it can name depends on what this user
    // may read in /proc.
    const std::string report = test::RunWithoutRoot([&] {
        return std::to_string(OpenErrno(device)) + "|" + BusyPortAdvice(device, OpenErrno(device));
    });
    EXPECT_EQ(report.substr(0, report.find('|')), std::to_string(EBUSY)) << report;
    EXPECT_NE(report.find("The port " + device), std::string::npos) << report;
}

// Run by the next test without root, on the port that test holds.
TEST(SerialPortBusyTest, DISABLED_OpenSaysThePortIsBusy) {
    const QString device = QString::fromLocal8Bit(std::getenv("SKY_BUSY_PORT"));
    SerialPort port(device);
    QString error;
    ASSERT_FALSE(port.Open(&error));
    EXPECT_TRUE(error.contains("The port " + device + " is")) << error.toStdString();
    // A busy port must not be explained as a missing group membership, which usermod would cure.
    EXPECT_FALSE(error.contains("usermod")) << error.toStdString();
}

TEST_F(ExclusivePortTest, SerialPortOpenNamesTheBusyPortNotTheGroup) {
    // The variable tells the other test which port to open, so it must be set before that test
    // starts. The check is an EXPECT, so the variable is removed even after a failure.
    setenv("SKY_BUSY_PORT", pty.path().toLocal8Bit().constData(), 1);
    EXPECT_EQ(test::RunTestWithoutRoot("SerialPortBusyTest.DISABLED_OpenSaysThePortIsBusy"), 0);
    unsetenv("SKY_BUSY_PORT");
}

TEST(SerialPortProbeTest, AtCommandsFromAFreshPortBringAdviceOnce) {
    const struct {
        const char* label;
        std::string from_board;
        // Three commands in one connection still bring a single piece of advice.
        int advice_count;
    } cases[] = {
        {"ModemManager's probes echoed", "AT\r\nATE0\r\nAT+GCAP\r\n", 1},
        {"board frames only", std::string("\x55\xaa\x02\x20\x01\x02", 6), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::PtyPair pty;
        ASSERT_TRUE(pty.ok());
        SerialPort port(pty.path());
        QSignalSpy advice(&port, &LinkPort::Advice);
        QString error;
        ASSERT_TRUE(port.Open(&error)) << error.toStdString();
        pty.BoardWrite(Bytes(c.from_board));
        size_t received = 0;
        // Read may hand over the bytes in pieces, so they are added up until all have arrived.
        // Only then does a count of zero mean that no advice was given.
        ASSERT_TRUE(test::ProcessUntil([&] {
            uint8_t chunk[256];
            received += static_cast<size_t>(port.Read(chunk, sizeof chunk));
            return received == c.from_board.size();
        }));
        // This stops the test on a wrong count, so the first signal exists when it is read below.
        ASSERT_EQ(advice.count(), c.advice_count);
        if (c.advice_count > 0) {
            const QString text = advice.at(0).at(0).toString();
            EXPECT_TRUE(
                text.startsWith("ModemManager sent modem commands to the board on " + pty.path()))
                << text.toStdString();
        }
    }
}

TEST(ModemManagerRuleTest, TheUdevRuleNamesEveryKnownAdapter) {
    std::ifstream rules(test::SourceDir() / "packaging" / "70-skystation-modemmanager.rules");
    ASSERT_TRUE(rules.is_open());
    // The pattern covers the whole line and takes lower-case hex only, because udev compares these
    // ids as text.
    const std::regex rule(
        R"re(^ATTRS\{idVendor\}=="([0-9a-f]{4})", ATTRS\{idProduct\}=="([0-9a-f]{4})", )re"
        R"re(ENV\{ID_MM_DEVICE_IGNORE\}="1"$)re");
    std::set<std::pair<unsigned, unsigned>> in_rules;
    for (std::string line; std::getline(rules, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::smatch match;
        // Any line other than a blank or a comment must match, so a mistyped rule fails here
        // instead of being passed over.
        ASSERT_TRUE(std::regex_match(line, match, rule)) << line;
        // The ids are hexadecimal: "0483" means 0x0483, or 1155, and base ten would make it 483.
        in_rules.insert({std::stoul(match[1], nullptr, 16), std::stoul(match[2], nullptr, 16)});
    }
    std::set<std::pair<unsigned, unsigned>> known;
    for (const UsbId& id : kBoardUsbAdapters) known.insert({id.vendor, id.product});
    // Comparing whole sets catches both an adapter without a rule and a rule without an adapter.
    EXPECT_EQ(in_rules, known);
}

}  // namespace
}  // namespace sky
