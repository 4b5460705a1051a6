// The network link ports over real sockets on 127.0.0.1: the handshake and
// telemetry against boardsim over TCP and UDP, a TCP server that drops the
// connection and comes back, a UDP board that changes its port, a flood of
// noise, refused names, and forwarding to a watching port.
#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <memory>
#include <vector>

#include "link/capture_port.h"
#include "link/link.h"
#include "link/message_types.h"
#include "platform/frame_copier.h"
#include "platform/net_link_ports.h"
#include "platform/net_port_name.h"
#include "platform/tcp_link_port.h"
#include "platform/udp_forwarder.h"
#include "platform/udp_link_port.h"
#include "tests/support/boardsim_process.h"
#include "tests/support/pty_pair.h"

namespace sky {
namespace {

using test::ProcessUntil;
using Frame = std::vector<uint8_t>;

// A station reduced to its receive path: what the port announces is fed to
// the link (and to the forwarder, when there is one); every good frame is
// kept.
struct MiniStation {
    // The lambda captures this, as keep does below, so a MiniStation has to stay at the address
    // where it was built. The connection is made before Open, so no announcement can be missed.
    explicit MiniStation(std::unique_ptr<LinkPort> p) : port(std::move(p)) {
        QObject::connect(port.get(), &LinkPort::RxChar, [this] {
            uint8_t chunk[250];
            // One RxChar may stand for more bytes than a chunk holds, so the loop reads on until
            // Read returns 0 or less. With 600 bytes waiting, full chunks would be 250 and 250,
            // then 100.
            for (int64_t n; (n = port->Read(chunk, sizeof chunk)) > 0;) {
                const std::span<const uint8_t> bytes(chunk, static_cast<size_t>(n));
                // The link, the copier and the forwarder are offered the same chunk, so their
                // views of the stream can be compared. The chunk may end in the middle of a frame;
                // putting frames together is left to the receivers.
                link.Feed(bytes);
                copier.Feed(bytes, keep);
                if (forwarder != nullptr) forwarder->OfferBytes(bytes);
            }
        });
        link.builder.SetPort(port.get());
    }
    bool Open() {
        QString error;
        const bool ok = port->Open(&error);
        // EXPECT is used because ASSERT needs a function returning void. The result is handed
        // back, and the tests assert on it.
        EXPECT_TRUE(ok) << error.toStdString();
        // Nothing else in this reduced station marks the link as connected, so the flag is set by
        // hand from the result of Open.
        link.flags.connected = ok;
        return ok;
    }
    // The packet is built in a fixed order: begin, type byte, payload, send. The bytes then go out
    // through the port given to the builder in the constructor; the UDP tests below compare them
    // with what EncodeFrame makes of the same type.
    void Send(uint8_t type, std::vector<uint8_t> payload = {}) {
        link.builder.BeginPacket();
        link.builder.PutByte(type);
        link.builder.PutBytes(payload);
        link.builder.SendPacket();
    }
    size_t Count(uint8_t type) const {
        size_t n = 0;
        // The third byte of a frame is its type, compared without its top bit. A frame of type
        // 0x81 therefore counts as type 1, and asking for Count(0x81) would give 0, since the
        // argument itself is not masked.
        for (const Frame& f : frames) n += (f[2] & 0x7F) == type ? 1 : 0;
        return n;
    }

    // Declared first and so destroyed last: the builder inside link holds a plain pointer to this
    // port.
    std::unique_ptr<LinkPort> port;
    TLink link;
    FrameCopier copier;
    std::vector<Frame> frames;
    // Called by the copier for a finished frame. The bytes are copied, so frames stays valid
    // whatever the copier does with its buffer afterwards.
    FrameCopier::FrameOut keep = [this](std::span<const uint8_t> f) {
        frames.emplace_back(f.begin(), f.end());
    };
    // Not owned, and null when nothing is forwarded. It is looked at for each chunk, so it can be
    // set after construction, but the forwarder has to outlive the traffic.
    UdpFrameForwarder* forwarder = nullptr;
};

QByteArray Bytes(const Frame& f) {
    return QByteArray(reinterpret_cast<const char*>(f.data()), static_cast<int>(f.size()));
}

// Asks for the version until it comes, then switches the attitude on and
// waits for some of it.
void HandshakeAndTelemetry(MiniStation& station) {
    // The request is repeated because one sent too early is lost: a TCP port may still be
    // connecting. The wait of 50 ms spaces the requests and lets the event loop take in the
    // answer. A failed ASSERT leaves this helper only, not the calling test.
    ASSERT_TRUE(ProcessUntil([&] {
        if (!station.link.flags.version_ok) station.Send(0x81);
        QTest::qWait(50);
        return station.link.flags.version_ok;
    }));
    station.Send(msg::kAttitude, {0});
    // Five attitude frames show a running stream, not a single answer. The count of bad frames
    // then has to be zero over the whole exchange, handshake included.
    ASSERT_TRUE(ProcessUntil([&] { return station.Count(msg::kAttitude) >= 5; }));
    EXPECT_EQ(station.link.stats.bad_frames, 0u);
}

TEST(NetLinkPort, HandshakeAndTelemetryOverTcpAndUdpAgainstBoardsim) {
    for (const char* option : {"--tcp", "--udp"}) {
        SCOPED_TRACE(option);
        test::BoardsimServer board(BOARDSIM_PATH, {option, "0"});
        ASSERT_FALSE(board.port_name().empty());
        // The port number is taken from the name the simulator reports, so the test relies on no
        // fixed number being free on the machine.
        MiniStation station(MakeNetLinkPort(QString::fromStdString(board.port_name())));
        ASSERT_NE(station.port, nullptr);
        ASSERT_TRUE(station.Open());
        HandshakeAndTelemetry(station);
    }
}

TEST(NetLinkPort, BadNamesAreRefusedWithTheAcceptedForms) {
    // Two kinds of refusal are told apart. A name that is no network name at all gives no port
    // object, so a caller can try another kind of port; a network name with a mistake in it gives
    // an object whose Open fails and explains.
    EXPECT_EQ(MakeNetLinkPort("SIM"), nullptr);
    EXPECT_EQ(MakeNetLinkPort("/dev/ttyUSB0"), nullptr);
    // In turn: a TCP name without a host, a listening UDP name with a host it does not take, a
    // udpout name without a port, and a port number above 65535.
    for (const char* name : {"tcp:5760", "udp:host:1", "udpout:x", "tcp:h:70000"}) {
        std::unique_ptr<LinkPort> port = MakeNetLinkPort(name);
        ASSERT_NE(port, nullptr) << name;
        QString error;
        EXPECT_FALSE(port->Open(&error));
        EXPECT_TRUE(error.contains(QString("\"%1\"").arg(name))) << error.toStdString();
        EXPECT_TRUE(error.contains("udpout:HOST:PORT")) << error.toStdString();
    }
    // A port already taken names the address.
    QUdpSocket taken;
    // Binding to port 0 lets the system pick a free port. The socket stays bound to the end of the
    // test, which is what makes the Open below fail.
    ASSERT_TRUE(taken.bind(QHostAddress(QHostAddress::LocalHost), 0));
    std::unique_ptr<LinkPort> port = MakeNetLinkPort(QString("udp:%1").arg(taken.localPort()));
    QString error;
    EXPECT_FALSE(port->Open(&error));
    EXPECT_TRUE(error.startsWith(QString("Cannot open udp:%1: ").arg(taken.localPort())))
        << error.toStdString();
}

TEST(TcpLinkPort, FirstConnectionRefusedIsReportedWithTheAddress) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    // Listening and closing again yields a port number where nobody answers, so the connection is
    // refused at once instead of running into a timeout.
    server.close();
    TcpLinkPort link("127.0.0.1", port);
    QSignalSpy failed(&link, &LinkPort::Failed);
    // Open succeeds although nothing listens there: it only starts the attempt. The outcome
    // arrives later through the event loop, as the Failed signal.
    ASSERT_TRUE(link.Open(nullptr));
    ASSERT_TRUE(ProcessUntil([&] { return failed.count() == 1; }));
    EXPECT_TRUE(failed[0][0].toString().startsWith(
        QString("Cannot connect to tcp:127.0.0.1:%1 within 5 s: ").arg(port)))
        << failed[0][0].toString().toStdString();
    EXPECT_FALSE(link.IsOpen());
}

TEST(TcpLinkPort, ReconnectsAfterTheServerDropsAndComesBack) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    TcpLinkPort link("127.0.0.1", port);
    QSignalSpy interrupted(&link, &LinkPort::Interrupted);
    QSignalSpy resumed(&link, &LinkPort::Resumed);
    QSignalSpy failed(&link, &LinkPort::Failed);
    QSignalSpy rx(&link, &LinkPort::RxChar);
    ASSERT_TRUE(link.Open(nullptr));
    ASSERT_TRUE(ProcessUntil([&] { return server.hasPendingConnections(); }));
    // Qt makes this socket a child of the server. Because board is declared after server it is
    // deleted first, which takes it off the server's list of children, so it is not deleted twice.
    std::unique_ptr<QTcpSocket> board(server.nextPendingConnection());
    ASSERT_TRUE(ProcessUntil([&] { return link.IsOpen(); }));

    // The server goes away entirely: the notice, then refused retries.
    board->close();
    // Closing the connection alone would not do: a server still listening would accept the first
    // retry, and no refused attempts would be seen.
    server.close();
    ASSERT_TRUE(ProcessUntil([&] { return interrupted.count() == 1; }));
    EXPECT_TRUE(interrupted[0][0].toString().startsWith(
        QString("Link lost: reconnecting to tcp:127.0.0.1:%1 every 2 s (").arg(port)));
    EXPECT_FALSE(link.IsOpen());
    const uint8_t lost[] = {1, 2, 3};
    link.Write(lost);  // dropped, not kept for later
    ASSERT_TRUE(ProcessUntil([&] { return link.policy().attempts() >= 2; }));

    // Back on the same port: the next attempt connects and the link resumes.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(ProcessUntil([&] { return resumed.count() == 1; }));
    ASSERT_TRUE(ProcessUntil([&] { return server.hasPendingConnections(); }));
    // The old socket is deleted here and replaced by the one from the new connection.
    board.reset(server.nextPendingConnection());
    EXPECT_TRUE(link.IsOpen());
    // Refused retries are not reported as Failed, unlike a refused first connection, and they do
    // not repeat the notice either: there is one Interrupted for the whole outage.
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(interrupted.count(), 1);

    const Frame frame = EncodeFrame(1, {});
    link.Write(frame);
    // The length is given because these are raw bytes, not text. They are no frame, yet the port
    // makes them available: TCP bytes are passed on without being checked.
    board->write("\xAA\xBB", 2);
    ASSERT_TRUE(ProcessUntil([&] { return board->bytesAvailable() >= qint64(frame.size()); }));
    // The exact match also proves that the bytes 1, 2, 3 written during the outage were not sent
    // on the new connection; they would stand in front of the frame.
    EXPECT_EQ(board->readAll(), QByteArray(reinterpret_cast<const char*>(frame.data()),
                                           static_cast<int>(frame.size())));
    ASSERT_TRUE(ProcessUntil([&] { return link.BytesAvailable() == 2; }));

    link.Close();
    EXPECT_FALSE(link.IsOpen());
}

TEST(UdpLinkPort, TheBoardIsTheSenderOfTheLastGoodFrame) {
    // The probe finds a free port number and has to be closed before the station can bind to the
    // same one.
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 listen_port = probe.localPort();
    probe.close();
    MiniStation station(MakeNetLinkPort(QString("udp:%1").arg(listen_port)));
    ASSERT_TRUE(station.Open());
    // The cast is not checked at run time. It relies on MakeNetLinkPort building a UdpLinkPort for
    // names that begin with udp.
    auto& udp = static_cast<UdpLinkPort&>(*station.port);
    const QHostAddress loopback(QHostAddress::LocalHost);

    // Nothing goes out before a frame has arrived.
    EXPECT_FALSE(udp.IsOpen());
    station.Send(0x81);

    QUdpSocket first, second, stranger;
    // Each socket gets a loopback port of its own, as the port number is all that tells these
    // three senders apart.
    for (QUdpSocket* s : {&first, &second, &stranger}) ASSERT_TRUE(s->bind(loopback, 0));
    stranger.writeDatagram("noise without a frame", loopback, listen_port);
    first.writeDatagram(Bytes(EncodeFrame(32, {1, 2, 3, 4, 5, 6})), loopback, listen_port);
    ASSERT_TRUE(ProcessUntil([&] { return station.frames.size() == 1; }));
    // The stranger's datagram was sent first, yet it did not become the peer; it was counted as
    // ignored. Being first is not enough, a good frame is needed.
    EXPECT_EQ(udp.peer_port(), first.localPort());
    EXPECT_EQ(udp.ignored_datagrams(), 1u);

    station.Send(0x81);
    ASSERT_TRUE(ProcessUntil([&] { return first.hasPendingDatagrams(); }));
    EXPECT_EQ(first.receiveDatagram().data(), Bytes(EncodeFrame(0x81, {})));

    // A frame split over two datagrams from the board still arrives.
    const Frame split = EncodeFrame(33, std::vector<uint8_t>(20, 7));
    first.writeDatagram(Bytes(split).left(5), loopback, listen_port);
    first.writeDatagram(Bytes(split).mid(5), loopback, listen_port);
    ASSERT_TRUE(ProcessUntil([&] { return station.frames.size() == 2; }));

    // The bridge restarts on another port: its first good frame moves the
    // board there; noise from elsewhere does not.
    second.writeDatagram(Bytes(EncodeFrame(30, {9})), loopback, listen_port);
    ASSERT_TRUE(ProcessUntil([&] { return station.frames.size() == 3; }));
    EXPECT_EQ(udp.peer_port(), second.localPort());
    Frame broken = EncodeFrame(31, {1});
    // XOR with a value other than zero always changes the byte, so this frame is certain to differ
    // from the good one. It has to raise the ignored count from 1 to 2 and leave the peer as it
    // was.
    broken.back() ^= 0x55;
    stranger.writeDatagram(Bytes(broken), loopback, listen_port);
    ASSERT_TRUE(ProcessUntil([&] { return udp.ignored_datagrams() == 2; }));
    EXPECT_EQ(udp.peer_port(), second.localPort());
    station.Send(0x98);
    ASSERT_TRUE(ProcessUntil([&] { return second.hasPendingDatagrams(); }));
    EXPECT_EQ(second.receiveDatagram().data(), Bytes(EncodeFrame(0x98, {})));
    // The only datagram first ever received was read above, so a waiting one would mean that the
    // station still writes to the old port.
    EXPECT_FALSE(first.hasPendingDatagrams());
    EXPECT_FALSE(stranger.hasPendingDatagrams());
}

// A label longer than 63 letters: a name no resolver can find, refused
// without asking any server.
const QString kUnresolvable = QString(64, QChar('a')) + ".invalid";

TEST(UdpLinkPort, HostNameIsLookedUpWithoutHoldingTheCaller) {
    const QHostAddress loopback(QHostAddress::LocalHost);
    QUdpSocket board;
    ASSERT_TRUE(board.bind(loopback, 0));
    MiniStation station(MakeNetLinkPort(QString("udpout:localhost:%1").arg(board.localPort())));
    ASSERT_TRUE(station.Open());
    // Open returned before the name was looked up.
    EXPECT_FALSE(station.port->IsOpen());
    ASSERT_TRUE(ProcessUntil([&] { return station.port->IsOpen(); }));
    station.Send(0x81);
    ASSERT_TRUE(ProcessUntil([&] { return board.hasPendingDatagrams(); }));
    const QNetworkDatagram asked = board.receiveDatagram();
    EXPECT_EQ(asked.data(), Bytes(EncodeFrame(0x81, {})));
    // The answer goes to the port the request came from, which shows that the station listens on
    // the same socket it sends with.
    board.writeDatagram(Bytes(EncodeFrame(30, {9})), loopback,
                        static_cast<quint16>(asked.senderPort()));
    ASSERT_TRUE(ProcessUntil([&] { return station.frames.size() == 1; }));

    // A name that does not resolve is reported once the lookup ends.
    std::unique_ptr<LinkPort> nowhere = MakeNetLinkPort("udpout:" + kUnresolvable + ":14550");
    QSignalSpy failed(nowhere.get(), &LinkPort::Failed);
    QString error;
    // Open can only judge the form of the name, and this one is well formed. That the host cannot
    // be found is known later, so it comes by signal and not in error.
    ASSERT_TRUE(nowhere->Open(&error)) << error.toStdString();
    ASSERT_TRUE(ProcessUntil([&] { return failed.count() == 1; }));
    EXPECT_TRUE(failed.at(0).at(0).toString().startsWith("Cannot open udpout:" + kUnresolvable))
        << failed.at(0).at(0).toString().toStdString();
    EXPECT_FALSE(nowhere->IsOpen());
}

TEST(UdpLinkPort, FloodOfNoiseIsDroppedAndTheBoardStillGetsThrough) {
    MiniStation station(MakeNetLinkPort("udp:0"));  // refused: port 0 is no port
    QString error;
    EXPECT_FALSE(station.port->Open(&error));

    QUdpSocket board, flooder;
    const QHostAddress loopback(QHostAddress::LocalHost);
    ASSERT_TRUE(board.bind(loopback, 0));
    ASSERT_TRUE(flooder.bind(loopback, 0));
    // Built directly, because the test needs local_port(), and with a numeric address, so there is
    // no lookup to wait for: the flooder uses the local port right after Open.
    UdpLinkPort udp(NetPortName{NetTransport::udp_out, "127.0.0.1", board.localPort()});
    ASSERT_TRUE(udp.Open(&error)) << error.toStdString();
    uint64_t read = 0;
    QObject::connect(&udp, &LinkPort::RxChar, [&] {
        uint8_t chunk[250];
        // Only the number of bytes is kept. One noise datagram let through would add 64 bytes, and
        // the exact comparison with the frame size below would fail.
        for (int64_t n; (n = udp.Read(chunk, sizeof chunk)) > 0;) read += static_cast<uint64_t>(n);
    });
    // udpout takes datagrams from its board only, frames or not.
    constexpr int kNoise = 2000;
    const QByteArray noise(64, '\xA5');
    int sent = 0;
    for (int i = 0; i < kNoise; ++i) {
        // Counts the datagrams the system accepted for sending. Some may still be lost on the way
        // to the receiver, so the ignored count is later held to at most this number, not to
        // exactly it.
        sent += flooder.writeDatagram(noise, loopback, udp.local_port()) == noise.size() ? 1 : 0;
        if (i % 100 == 0) QCoreApplication::processEvents();  // the kernel queue is small
    }
    const Frame frame = EncodeFrame(32, {1, 2, 3, 4, 5, 6});
    board.writeDatagram(Bytes(frame), loopback, udp.local_port());
    ASSERT_TRUE(ProcessUntil([&] { return read == frame.size(); }));
    ASSERT_TRUE(ProcessUntil([&] { return !udp.IsOpen() || udp.ignored_datagrams() > 0; }));
    EXPECT_LE(udp.ignored_datagrams(), static_cast<uint64_t>(sent));
    EXPECT_EQ(udp.peer_port(), board.localPort());
}

TEST(UdpFrameForwarder, WatcherSeesTheSameFramesAndItsCommandsGoNowhere) {
    test::BoardsimServer board(BOARDSIM_PATH, {"--tcp", "0"});
    ASSERT_FALSE(board.port_name().empty());

    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 watch_port = probe.localPort();
    probe.close();
    MiniStation watcher(MakeNetLinkPort(QString("udp:%1").arg(watch_port)));
    ASSERT_TRUE(watcher.Open());

    UdpFrameForwarder forwarder;
    QString error;
    EXPECT_FALSE(forwarder.Start("nowhere:0", &error));
    EXPECT_TRUE(error.contains("HOST:PORT")) << error.toStdString();
    // A port number alone means this machine, as the target checked next shows.
    ASSERT_TRUE(forwarder.Start(QString::number(watch_port), &error)) << error.toStdString();
    EXPECT_EQ(forwarder.target(), QString("127.0.0.1:%1").arg(watch_port));

    MiniStation station(MakeNetLinkPort(QString::fromStdString(board.port_name())));
    // Set before Open, so that the forwarder is offered the stream from its first byte. The
    // version reply must be in it, since the watcher's version_ok is checked below.
    station.forwarder = &forwarder;
    ASSERT_TRUE(station.Open());
    HandshakeAndTelemetry(station);
    ASSERT_TRUE(ProcessUntil([&] { return watcher.frames.size() >= station.frames.size(); }));
    // Same frames, same order (the station's copy may have run on meanwhile).
    ASSERT_GE(station.frames.size(), watcher.frames.size());
    EXPECT_TRUE(std::equal(watcher.frames.begin(), watcher.frames.end(), station.frames.begin()));
    EXPECT_TRUE(watcher.link.flags.version_ok);

    // The watcher's requests reach the forwarding socket and stop there.
    const uint32_t sent_before = station.link.stats.packets_sent;
    watcher.Send(0x81);
    watcher.Send(10, {3});  // a flight mode change
    ASSERT_TRUE(ProcessUntil([&] { return forwarder.replies_dropped() == 2; }));
    EXPECT_EQ(station.link.stats.packets_sent, sent_before);

    // A watcher that came late is told the board's version when it asks;
    // a stranger asking gets nothing.
    const quint16 forwarder_port = static_cast<UdpLinkPort&>(*watcher.port).peer_port();
    // Frees watch_port, so that the late watcher can bind to the port the forwarder is already
    // sending to.
    watcher.port->Close();
    MiniStation late(MakeNetLinkPort(QString("udp:%1").arg(watch_port)));
    ASSERT_TRUE(late.Open());
    QUdpSocket stranger;
    ASSERT_TRUE(stranger.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const uint64_t repeated = forwarder.versions_repeated();  // the first watcher asked too
    stranger.writeDatagram(Bytes(EncodeFrame(0x81, {})), QHostAddress(QHostAddress::LocalHost),
                           forwarder_port);
    // Two requests from the watcher and this one make 3. Waiting for the count ensures that the
    // request has been handled before the test checks that nothing was answered.
    ASSERT_TRUE(ProcessUntil([&] { return forwarder.replies_dropped() == 3; }));
    EXPECT_EQ(forwarder.versions_repeated(), repeated);
    EXPECT_FALSE(stranger.hasPendingDatagrams());
    ASSERT_TRUE(ProcessUntil([&] {
        late.Send(0x81);  // goes nowhere until telemetry has arrived
        QTest::qWait(50);
        return late.link.flags.version_ok;
    }));
    // The forwarder answered from what it had heard itself: its own count rose while the station
    // sent the board nothing new.
    EXPECT_GT(forwarder.versions_repeated(), repeated);
    EXPECT_EQ(station.link.stats.packets_sent, sent_before);
    // Told along with the version that it watches; the forwarding station is not.
    ASSERT_TRUE(ProcessUntil([&] { return late.link.flags.watching; }));
    EXPECT_GT(forwarder.watchers_told(), 0u);
    EXPECT_FALSE(station.link.flags.watching);
}

TEST(UdpFrameForwarder, HostNameIsLookedUpWithoutHoldingTheCaller) {
    QUdpSocket watcher;
    ASSERT_TRUE(watcher.bind(QHostAddress(QHostAddress::LocalHost), 0));
    UdpFrameForwarder forwarder;
    QString error;
    ASSERT_TRUE(forwarder.Start(QString("localhost:%1").arg(watcher.localPort()), &error))
        << error.toStdString();
    EXPECT_TRUE(forwarder.active());
    // Until the lookup ends the target is shown as it was typed; afterwards it shows the address
    // found. The change is the sign that frames can be sent.
    EXPECT_EQ(forwarder.target(), QString("localhost:%1").arg(watcher.localPort()));
    const QString resolved = QString("127.0.0.1:%1").arg(watcher.localPort());
    ASSERT_TRUE(ProcessUntil([&] { return forwarder.target() == resolved; }));
    const Frame frame = EncodeFrame(32, std::vector<uint8_t>(12, 3));
    // A whole frame offered in one piece arrives as one datagram with the same bytes.
    forwarder.OfferBytes(frame);
    ASSERT_TRUE(ProcessUntil([&] { return watcher.hasPendingDatagrams(); }));
    EXPECT_EQ(watcher.receiveDatagram().data(), Bytes(frame));

    QSignalSpy failed(&forwarder, &UdpFrameForwarder::Failed);
    // Start is called again on a running forwarder and replaces its target. When the new name
    // cannot be found the forwarder ends up inactive; it does not fall back to the old target.
    ASSERT_TRUE(forwarder.Start(kUnresolvable + ":14550", &error)) << error.toStdString();
    ASSERT_TRUE(ProcessUntil([&] { return failed.count() == 1; }));
    EXPECT_TRUE(failed.at(0).at(0).toString().startsWith("Cannot forward to " + kUnresolvable))
        << failed.at(0).at(0).toString().toStdString();
    EXPECT_FALSE(forwarder.active());
}

}  // namespace
}  // namespace sky
