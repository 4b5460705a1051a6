/*
 * Runs SerialPort against a pseudo-terminal, whose board side the tests write to, read from and
 * close in place of a real device. Input arrives through the event loop, so the tests wait for a
 * byte count or a signal before they check anything. The last test looks at the list of ports
 * offered to the user.
 */
#include "platform/serial_port.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "platform/port_discovery.h"
#include "tests/support/pty_pair.h"

namespace sky {
namespace {

// Opens the port before each test. A failed ASSERT in SetUp keeps the test body from running on a
// closed port.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        QString error;
        ASSERT_TRUE(port.Open(&error)) << error.toStdString();
    }

    // Has to be declared before port, which is built from its path.
    test::PtyPair pty;
    SerialPort port{pty.path()};
};

TEST_F(SerialPortTest, BytesTravelBothWays) {
    QSignalSpy rx(&port, &LinkPort::RxChar);
    const std::vector<uint8_t> from_board = {0xCB, 0x02, 0x01, 0xC8};
    pty.BoardWrite(from_board);
    ASSERT_TRUE(test::ProcessUntil([&] { return port.BytesAvailable() >= 4; }));
    // The four bytes may be announced in one go or in several, so the number of signals is only
    // bounded from below.
    EXPECT_GE(rx.count(), 1);
    uint8_t buffer[250];
    ASSERT_EQ(port.Read(buffer, sizeof buffer), 4);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), from_board);

    const std::vector<uint8_t> to_board = {1, 2, 3, 0xFF, 0};
    EXPECT_TRUE(port.IsOpen());
    port.Write(to_board);
    EXPECT_EQ(test::BoardReadAtLeast(pty, 5), to_board);
}

TEST_F(SerialPortTest, ReadTakesAtMostTheAskedCount) {
    std::vector<uint8_t> burst(600);
    // The values count up and wrap at 256, so byte 256 is 0 again. Lost or swapped chunks would
    // show in the comparison, as 250 is no multiple of 256.
    for (size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<uint8_t>(i);
    pty.BoardWrite(burst);
    ASSERT_TRUE(test::ProcessUntil([&] { return port.BytesAvailable() >= 600; }));
    std::vector<uint8_t> got;
    uint8_t chunk[250];
    int64_t n;
    while ((n = port.Read(chunk, 250)) > 0) {
        EXPECT_LE(n, 250);
        got.insert(got.end(), chunk, chunk + n);
    }
    EXPECT_EQ(got, burst);
}

TEST_F(SerialPortTest, PurgeDropsWaitingInput) {
    pty.BoardWrite(std::vector<uint8_t>(10, 7));
    // The bytes must have reached the port before Purge is called; otherwise they could arrive
    // after it and the test would prove nothing.
    ASSERT_TRUE(test::ProcessUntil([&] { return port.BytesAvailable() >= 10; }));
    port.Purge();
    EXPECT_EQ(port.BytesAvailable(), 0);
}

// The device goes while the port is open (the board side of a real
// pseudo-terminal is closed): the message names the port by its path and the
// cause, not the system's last error text.
TEST(SerialPortUnplug, ClosesThePortAndSaysTheDeviceWent) {
    for (bool by_path : {true, false}) {
        test::PtyPair pty;
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(pty.path().startsWith("/dev/"));
        // A name without a folder is taken from /dev, as the port box lists them.
        SerialPort port(by_path ? pty.path() : pty.path().mid(5));
        QString error;
        ASSERT_TRUE(port.Open(&error)) << error.toStdString();
        // The spy is in place before the board side closes, so the signal cannot slip by.
        QSignalSpy failed(&port, &LinkPort::Failed);
        pty.CloseBoard();
        ASSERT_TRUE(test::ProcessUntil([&] { return failed.count() > 0; }));
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(failed.at(0).at(0).toString().toStdString(),
                  "The port " + pty.path().toStdString() +
                      " stopped working: the device was unplugged or switched off");
        port.Write(std::vector<uint8_t>{1});  // dropped, no crash
    }
}

TEST(SerialPortOpen, MissingDeviceGivesAnErrorNamingIt) {
    SerialPort port("/dev/no-such-board");
    QString error;
    EXPECT_FALSE(port.Open(&error));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(error.contains("/dev/no-such-board")) << error.toStdString();
    uint8_t b;
    // Reading from a port that never opened gives 0, which ends a read loop like the one above.
    EXPECT_EQ(port.Read(&b, 1), 0);
}

TEST(SerialPortOpen, CloseAndReopen) {
    test::PtyPair pty;
    SerialPort port(pty.path());
    ASSERT_TRUE(port.Open(nullptr));
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    ASSERT_TRUE(port.Open(nullptr));
    port.Write(std::vector<uint8_t>{9});
    EXPECT_EQ(test::BoardReadAtLeast(pty, 1), std::vector<uint8_t>{9});
}

TEST(PortDiscovery, EndsWithTheSimulatedBoard) {
    QStringList ports = DiscoverLinkPorts();
    ASSERT_FALSE(ports.isEmpty());
    EXPECT_EQ(ports.last(), "SIM");
    EXPECT_EQ(ports.count("SIM"), 1);
}

}  // namespace
}  // namespace sky
