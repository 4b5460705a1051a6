/*
 * Checks that the UDP receiver and sender exchange datagrams unaltered over real loopback sockets.
 * Each direction is tested against a plain Qt socket, so a fault in one class cannot hide one in
 * the other. Arrival depends on the Qt event loop, so the tests pump it until the data is there or
 * the wait gives up.
 */
#include "platform/udp_socket.h"

#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QUdpSocket>

#include "tests/support/pty_pair.h"

namespace sky {
namespace {

TEST(UdpReceiver, ListensOnTheLoopbackAddressAndDeliversWholeDatagrams) {
    UdpReceiver receiver;
    QString error;
    // Port 0 lets the system choose a free port, so parallel runs do not collide; port() must then
    // report the real one.
    ASSERT_TRUE(receiver.Listen(0, &error)) << error.toStdString();
    EXPECT_TRUE(receiver.IsListening());
    EXPECT_EQ(receiver.address(), QHostAddress(QHostAddress::LocalHost));
    ASSERT_NE(receiver.port(), 0);
    QSignalSpy received(&receiver, &UdpReceiver::DatagramReceived);

    QUdpSocket sender;
    const QByteArray big(2000, 'x');  // larger than the bridge looks at: cut there, not here
    sender.writeDatagram("one", QHostAddress(QHostAddress::LocalHost), receiver.port());
    sender.writeDatagram(big, QHostAddress(QHostAddress::LocalHost), receiver.port());
    ASSERT_TRUE(test::ProcessUntil([&] { return received.count() >= 2; }));
    EXPECT_EQ(received[0][0].toByteArray(), "one");
    EXPECT_EQ(received[1][0].toByteArray(), big);

    UdpReceiver taken;
    // The first receiver still holds the port, so this bind has to fail and fill `error` with the
    // address and the port.
    EXPECT_FALSE(taken.Listen(receiver.port(), &error));
    EXPECT_FALSE(taken.IsListening());
    EXPECT_TRUE(error.startsWith(QString("cannot listen on 127.0.0.1:%1: ").arg(receiver.port())))
        << error.toStdString();
}

TEST(UdpSender, SendsToItsPortOnTheLoopbackAddress) {
    QUdpSocket flightgear;
    ASSERT_TRUE(flightgear.bind(QHostAddress(QHostAddress::LocalHost), 0));
    UdpSender sender(flightgear.localPort());
    EXPECT_TRUE(sender.Send("0;0;0.5;0;0.0;0.0;0.0;\n"));
    ASSERT_TRUE(test::ProcessUntil([&] { return flightgear.hasPendingDatagrams(); }));
    const QNetworkDatagram datagram = flightgear.receiveDatagram();
    EXPECT_EQ(datagram.data(), "0;0;0.5;0;0.0;0.0;0.0;\n");
    EXPECT_EQ(datagram.senderAddress(), QHostAddress(QHostAddress::LocalHost));
}

}  // namespace
}  // namespace sky
