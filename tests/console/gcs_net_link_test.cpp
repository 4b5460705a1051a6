// The GCS Link group with network ports over real sockets on 127.0.0.1: the
// reconnect notice shown and cleared, refused names, the network names kept
// in the settings, and "Forward to...".
#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <memory>

#include "console/gcs_link_group.h"
#include "platform/net_link_ports.h"
#include "platform/net_port_name.h"
#include "tests/console/gcs_link_fixture.h"
#include "tests/support/memory_settings.h"

namespace sky::console {
namespace {

class GcsNetLinkTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps gtest from running the test body, so a machine without a
    // usable pty stops here and not inside a later wait.
    void SetUp() override { ASSERT_TRUE(pty.ok()); }

    // Types a name and clicks Connect. Button1 is the same button that disconnects, so this must
    // be called while gcs is disconnected.
    void ConnectTo(const QString& name) {
        group.RefreshPortList();
        // With no entry selected the name is plain typed text.
        // TypedNetworkNameStaysAfterDisconnect covers the other case, typing over a selected
        // entry.
        group.ComboBox1->setCurrentIndex(-1);
        group.ComboBox1->setEditText(name);
        group.Button1Click();
    }

    // Declaration order matters here: gcs refers to link and pty, and group refers to gcs, ports
    // and messages. Members are destroyed in reverse, so what group and gcs refer to outlives
    // them.
    test::PtyPair pty;
    TLink link;
    // Network names are network links, anything else the pty.
    GcsLink gcs{link, [this](const QString& name) -> std::unique_ptr<LinkPort> {
                    // A null result means the name is not a network one. The pty branch ignores
                    // the name, so "ttyS0" in the tests below opens pty.path() and no real device.
                    if (auto net = MakeNetLinkPort(name)) return net;
                    return std::make_unique<SerialPort>(pty.path());
                }};
    QStringList ports{"ttyS0", "SIM"};
    // Collects the texts the group reports through its callback, so a test can check both what was
    // said and that nothing was.
    QStringList messages;
    GcsLinkGroup group{gcs, [this] { return ports; },
                       [this](const QString& text) { messages.append(text); }};
};

TEST_F(GcsNetLinkTest, TcpDropShowsTheNoticeReconnectsAndClearsIt) {
    QTcpServer server;
    // Port 0 lets the system pick a free port. The number is kept because the same port must be
    // opened again further down for the reconnect to find it.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    const QString name = QString("tcp:127.0.0.1:%1").arg(port);
    ConnectTo(name);
    ASSERT_TRUE(gcs.connected()) << messages.join("; ").toStdString();
    // connected() is already true right after the click. The server sees its side of the
    // connection once the event loop has run, hence the wait.
    ASSERT_TRUE(test::ProcessUntil([&] { return server.hasPendingConnections(); }));
    // Qt makes the pending socket a child of the server. The unique_ptr is declared after the
    // server and so deletes the socket first, which also takes it off the server's child list.
    std::unique_ptr<QTcpSocket> board(server.nextPendingConnection());
    // Sets version_ok before the drop. Without this the later check that the flag is false after
    // the reconnect would prove nothing.
    board->write(reinterpret_cast<const char*>(test::VersionFrame().data()),
                 static_cast<qint64>(test::VersionFrame().size()));
    ASSERT_TRUE(test::ProcessUntil([&] { return link.flags.version_ok; }));

    // The listener is closed along with the connection. If it stayed open, a retry could succeed
    // and the notice would be gone before it is checked.
    board->close();
    server.close();
    ASSERT_TRUE(test::ProcessUntil([&] { return gcs.interrupted(); }));
    // The group is never shown in this test, so isVisible() would be false in either case.
    // isVisibleTo() asks whether the label would show if the group did.
    EXPECT_TRUE(group.LinkSilence->isVisibleTo(&group));
    EXPECT_TRUE(group.LinkSilence->text().startsWith(
        QString("Link lost: reconnecting to %1 every 2 s").arg(name)))
        << group.LinkSilence->text().toStdString();
    // Still connected from the pilot's side: no box, and the ticks keep the notice.
    EXPECT_TRUE(gcs.connected());
    EXPECT_EQ(group.Button1->text(), "Disconnect");
    EXPECT_TRUE(messages.isEmpty());
    // LinkTick also writes to the link status, so several ticks are run to see that none of them
    // replaces the notice.
    for (int i = 0; i < 4; ++i) group.LinkTick();
    EXPECT_TRUE(group.LinkSilence->text().startsWith("Link lost: "));

    // The retries go to the name that was typed, so the server has to come back on the very same
    // port.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(test::ProcessUntil([&] { return !gcs.interrupted(); }));
    EXPECT_FALSE(group.LinkSilence->isVisibleTo(&group));
    ASSERT_TRUE(test::ProcessUntil([&] { return server.hasPendingConnections(); }));
    // nextPendingConnection() is evaluated first, then reset() deletes the socket of the dropped
    // connection.
    board.reset(server.nextPendingConnection());
    // The board that answers now is identified again and given its rates.
    EXPECT_FALSE(link.flags.version_ok);
    // With version_ok cleared, this tick starts the identification again and sends the poll burst
    // to the new connection.
    group.LinkTick();
    const std::vector<uint8_t> burst = test::DefaultPollBurst();
    // Waits for at least the burst's length and then compares all that was read, so extra bytes
    // that have arrived by then fail the test as well as missing ones.
    ASSERT_TRUE(
        test::ProcessUntil([&] { return board->bytesAvailable() >= qint64(burst.size()); }));
    const QByteArray asked = board->readAll();
    EXPECT_EQ(asked, QByteArray(reinterpret_cast<const char*>(burst.data()),
                                static_cast<int>(burst.size())));

    // Down again, then Disconnect: the notice goes and nothing more is tried.
    board->close();
    // The server goes on listening this time, so a later retry could connect. The click below has
    // to act while the link is still interrupted.
    ASSERT_TRUE(test::ProcessUntil([&] { return gcs.interrupted(); }));
    group.Button1Click();
    EXPECT_FALSE(gcs.connected());
    EXPECT_FALSE(group.LinkSilence->isVisibleTo(&group));
    // Covers the whole test: the drop, the reconnect and the Disconnect are shown in the label and
    // the button, with no message to the pilot.
    EXPECT_TRUE(messages.isEmpty());
}

// Unlike a drop after a good connection, a first connection that fails is not retried behind a
// notice: it gives a message and the group returns to disconnected.
TEST_F(GcsNetLinkTest, FirstConnectionThatFailsIsReportedAndDisconnects) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    // Listening and closing again yields a port number on which nothing listens, so the connection
    // attempt fails.
    server.close();
    ConnectTo(QString("tcp:127.0.0.1:%1").arg(port));
    // The failure arrives through the event loop, after ConnectTo has returned, so the message has
    // to be waited for.
    ASSERT_TRUE(test::ProcessUntil([&] { return !messages.isEmpty(); }));
    EXPECT_TRUE(
        messages[0].startsWith(QString("Cannot connect to tcp:127.0.0.1:%1 within 5 s").arg(port)));
    EXPECT_FALSE(gcs.connected());
    EXPECT_EQ(group.Button1->text(), "Connect");
}

// Port 99999 is above 65535, the highest port number. The message must quote the name as typed and
// show the accepted forms, and it comes at once, without running the event loop.
TEST_F(GcsNetLinkTest, BadNamesAreRefusedWithTheForms) {
    ConnectTo("udp:somewhere:99999");
    EXPECT_FALSE(gcs.connected());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("\"udp:somewhere:99999\""));
    EXPECT_TRUE(messages[0].contains("tcp:HOST:PORT"));
    EXPECT_TRUE(messages[0].contains("udp:0.0.0.0"));
}

TEST_F(GcsNetLinkTest, UsedNetworkNamesAreListedMostRecentFirstAndKept) {
    test::MemorySettings settings;
    // The recent names are stored as one text with a newline between them, the latest first. One
    // older name is put there to see where the new one lands.
    settings.SaveText(kRecentLinkPortsKey, "tcp:bridge:23");
    group.LoadPortSettings(settings);
    // Created after LoadPortSettings, so a signal sent while loading is not counted.
    QSignalSpy copied(&group, &GcsLinkGroup::PortListChanged);

    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 port = probe.localPort();
    // The probe finds a free UDP port and must let go of it before the link uses that port.
    probe.close();
    ConnectTo(QString("UDP:127.0.0.1:%1").arg(port));
    ASSERT_TRUE(gcs.connected()) << messages.join("; ").toStdString();
    EXPECT_EQ(settings.LoadText(kRecentLinkPortsKey, ""),
              QString("udp:%1\ntcp:bridge:23").arg(port).toStdString());
    group.Button1Click();

    QStringList listed;
    for (int i = 0; i < group.ComboBox1->count(); ++i) listed << group.ComboBox1->itemText(i);
    // The serial ports come first, in the order the callback gave them, then the network names
    // with the latest first.
    EXPECT_EQ(listed, QStringList({"ttyS0", "SIM", QString("udp:%1").arg(port), "tcp:bridge:23"}));
    // The NMEA output is offered serial devices only.
    ASSERT_GE(copied.count(), 1);
    EXPECT_EQ(copied.last().at(0).toStringList(), ports);
}

// Typed over the selected serial device, as a user does: the name stays in
// the box after each Disconnect, so Connect opens it again.
TEST_F(GcsNetLinkTest, TypedNetworkNameStaysAfterDisconnect) {
    test::MemorySettings settings;
    group.LoadPortSettings(settings);
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const QString name = QString("tcp:127.0.0.1:%1").arg(server.serverPort());
    group.RefreshPortList();
    // Leaves index 0 current while the text differs from that entry. A refresh that restored the
    // box from its index would bring "ttyS0" back and lose the typed name.
    group.ComboBox1->setCurrentIndex(0);
    group.ComboBox1->setEditText(name);
    // The second round does not type the name again. It connects with what the first Disconnect
    // left in the box.
    for (int round = 0; round < 2; ++round) {
        group.Button1Click();
        ASSERT_TRUE(gcs.connected()) << round << messages.join("; ").toStdString();
        group.Button1Click();
        EXPECT_EQ(group.ComboBox1->currentText(), name) << round;
    }
    EXPECT_EQ(settings.LoadText(kLastLinkPortKey, ""), name.toStdString());
}

// An empty setting, or a bare device name that is no longer listed, falls back to the first port.
// A listed name is chosen, and a typed device path is shown again although no list has it.
TEST_F(GcsNetLinkTest, TheBoxStartsAtTheLastPortThatConnected) {
    const struct {
        const char* last;
        const char* shown;
    } cases[] = {
        {"", "ttyS0"},
        {"SIM", "SIM"},
        {"ttyUSB7", "ttyS0"},  // listed once, gone now
        {"tcp:bridge:23", "tcp:bridge:23"},
        {"/dev/serial/by-id/usb-radio", "/dev/serial/by-id/usb-radio"},  // typed
    };
    for (const auto& c : cases) {
        test::MemorySettings settings;
        settings.SaveText(kRecentLinkPortsKey, "tcp:bridge:23");
        settings.SaveText(kLastLinkPortKey, c.last);
        group.LoadPortSettings(settings);
        group.RefreshPortList();
        // Must follow the refresh, because the choice depends on what is listed now: "SIM" is
        // found there, "ttyUSB7" is not.
        group.SelectLastPort();
        EXPECT_EQ(group.ComboBox1->currentText(), c.shown) << c.last;
    }
}

TEST_F(GcsNetLinkTest, ForwardsEveryGoodFrameAndSaysTheWatcherIsNotRelayed) {
    QUdpSocket watcher;
    ASSERT_TRUE(watcher.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QString suggested;
    // Takes the place of the address dialog: it receives the suggested address and returns the
    // user's answer, with nullopt for Cancel.
    group.SetAddressPrompt([&](const QString& s) -> std::optional<QString> {
        suggested = s;
        return std::nullopt;  // cancelled
    });
    group.ForwardButton->click();
    EXPECT_EQ(suggested, "127.0.0.1:14550");
    EXPECT_FALSE(gcs.forwarder().active());
    EXPECT_TRUE(group.ForwardButton->toolTip().contains("not relayed"));

    // An address without a port number. The single message counted below also shows that the
    // cancelled prompt before it reported nothing.
    group.SetAddressPrompt([](const QString&) -> std::optional<QString> { return "host:"; });
    group.ForwardButton->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Cannot forward to host:"));

    const QString target = QString("127.0.0.1:%1").arg(watcher.localPort());
    // The prompt returns the watcher's real port, which the system chose when the socket was
    // bound.
    group.SetAddressPrompt([&](const QString&) -> std::optional<QString> { return target; });
    group.ForwardButton->click();
    ASSERT_TRUE(gcs.forwarder().active());
    EXPECT_EQ(group.ForwardButton->text(), "Stop forwarding");
    EXPECT_EQ(group.ForwardStatus->text(), "Forwarding to " + target);
    EXPECT_TRUE(group.ForwardNote->isVisibleTo(&group));
    EXPECT_EQ(group.ForwardNote->text(),
              "Commands from the watching station are not relayed to the board.");

    ConnectTo("ttyS0");  // the pty
    ASSERT_TRUE(gcs.connected()) << messages.join("; ").toStdString();
    const std::vector<uint8_t> version = test::VersionFrame();
    const std::vector<uint8_t> attitude = EncodeFrame(32, std::vector<uint8_t>(12, 3));
    std::vector<uint8_t> stream{0x01, 0x02};  // noise is not forwarded
    stream.insert(stream.end(), version.begin(), version.end());
    stream.insert(stream.end(), attitude.begin(), attitude.end());
    // Noise and both frames go out in one write, so the receiver has to find the frame borders
    // itself. Each frame must still reach the watcher as a datagram of its own.
    pty.BoardWrite(stream);
    std::vector<QByteArray> got;
    quint16 forwarder_port = 0;
    ASSERT_TRUE(test::ProcessUntil([&] {
        // Both datagrams may arrive between two checks, so the queue is emptied each time. The
        // sender's port is kept as the address for the watcher's reply.
        while (watcher.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = watcher.receiveDatagram();
            got.push_back(datagram.data());
            forwarder_port = static_cast<quint16>(datagram.senderPort());
        }
        return got.size() >= 2;
    }));
    auto bytes = [](const std::vector<uint8_t>& f) {
        return QByteArray(reinterpret_cast<const char*>(f.data()), static_cast<int>(f.size()));
    };
    EXPECT_EQ(got[0], bytes(version));
    EXPECT_EQ(got[1], bytes(attitude));

    // The two noise bytes at the head of the stream are not counted as a frame.
    EXPECT_EQ(gcs.forwarder().frames_sent(), 2u);

    // What the watcher sends back (a flight mode change) stops at the
    // forwarding socket: the board hears nothing.
    EXPECT_TRUE(pty.BoardRead().empty());
    watcher.writeDatagram(bytes(EncodeFrame(10, {3})), QHostAddress(QHostAddress::LocalHost),
                          forwarder_port);
    // The counter proves that the reply reached the forwarder. The 50 ms after it give a wrongly
    // relayed frame time to show up at the pty; without them an empty read would prove little.
    ASSERT_TRUE(test::ProcessUntil([&] { return gcs.forwarder().replies_dropped() == 1; }));
    QTest::qWait(50);
    EXPECT_TRUE(pty.BoardRead().empty());

    group.ForwardButton->click();
    EXPECT_FALSE(gcs.forwarder().active());
    EXPECT_EQ(group.ForwardButton->text(), "Forward to...");
    EXPECT_FALSE(group.ForwardNote->isVisibleTo(&group));
}

TEST_F(GcsNetLinkTest, WatcherStartedLateIsToldTheVersionWhenItAsks) {
    ConnectTo("ttyS0");  // the pty
    ASSERT_TRUE(gcs.connected()) << messages.join("; ").toStdString();
    const std::vector<uint8_t> version = test::VersionFrame();
    pty.BoardWrite(version);
    // The version must have been received before forwarding starts. That makes it a frame the
    // watcher has missed and cannot get from the live stream.
    ASSERT_TRUE(test::ProcessUntil([&] { return link.flags.version_ok; }));

    QUdpSocket watcher;
    ASSERT_TRUE(watcher.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // A bare port number is accepted as an address and reaches the watcher on 127.0.0.1.
    ASSERT_TRUE(group.StartForwarding(QString::number(watcher.localPort())));
    const std::vector<uint8_t> attitude = EncodeFrame(32, std::vector<uint8_t>(12, 3));
    pty.BoardWrite(attitude);
    ASSERT_TRUE(test::ProcessUntil([&] { return watcher.hasPendingDatagrams(); }));
    // Taking the live frame off the queue makes the next pending datagram the answer to the
    // request. Its size shows that the version was not sent unasked ahead of it.
    const QNetworkDatagram copy = watcher.receiveDatagram();
    EXPECT_EQ(copy.data().size(), static_cast<int>(attitude.size()));

    // The watcher's handshake asks; the version it missed comes from the
    // forwarding station, and nothing reaches the board.
    const std::vector<uint8_t> ask = EncodeFrame(0x81, {});
    watcher.writeDatagram(reinterpret_cast<const char*>(ask.data()), qint64(ask.size()),
                          QHostAddress(QHostAddress::LocalHost), quint16(copy.senderPort()));
    ASSERT_TRUE(test::ProcessUntil([&] { return watcher.hasPendingDatagrams(); }));
    // The answer is the version frame byte for byte as the board sent it, so the watcher can read
    // it like a live one.
    EXPECT_EQ(watcher.receiveDatagram().data(),
              QByteArray(reinterpret_cast<const char*>(version.data()), int(version.size())));
    EXPECT_TRUE(pty.BoardRead().empty());
}

TEST_F(GcsNetLinkTest, ForwardingStateStaysTrueThroughLookupsAndDisconnects) {
    // A host name is looked up while the window goes on; one that does not
    // resolve (a label over 63 letters) is reported and forwarding stops.
    const QString nowhere = QString(64, QChar('a')) + ".invalid:14550";
    // True here means that forwarding was started, not that the host was found: the lookup is
    // still running and the button already offers to stop it.
    ASSERT_TRUE(group.StartForwarding(nowhere));
    EXPECT_EQ(group.ForwardButton->text(), "Stop forwarding");
    ASSERT_TRUE(test::ProcessUntil([&] { return !messages.isEmpty(); }));
    // The label has 64 letters, one more than DNS allows, so the lookup fails whatever network the
    // test runs on.
    EXPECT_TRUE(messages[0].startsWith("Cannot forward to aaaa")) << messages[0].toStdString();
    EXPECT_FALSE(gcs.forwarder().active());
    EXPECT_EQ(group.ForwardButton->text(), "Forward to...");
    EXPECT_EQ(group.ForwardStatus->text(), "Not forwarding");
    EXPECT_FALSE(group.ForwardNote->isVisibleTo(&group));

    // Forwarding does not end with the connection, and the group says so.
    QUdpSocket watcher;
    ASSERT_TRUE(watcher.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QString target = QString("127.0.0.1:%1").arg(watcher.localPort());
    // Forwarding can be started before there is a connection to the board, and it then stays on
    // through the connect and the disconnect below.
    ASSERT_TRUE(group.StartForwarding(target));
    ConnectTo("ttyS0");  // the pty
    ASSERT_TRUE(gcs.connected()) << messages.join("; ").toStdString();
    group.Button1Click();  // Disconnect
    ASSERT_FALSE(gcs.connected());
    EXPECT_TRUE(gcs.forwarder().active());
    EXPECT_EQ(group.ForwardStatus->text(), "Forwarding to " + target);
    EXPECT_EQ(group.ForwardButton->text(), "Stop forwarding");
    EXPECT_TRUE(group.ForwardNote->isVisibleTo(&group));
}

}  // namespace
}  // namespace sky::console
