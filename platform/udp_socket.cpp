#include "platform/udp_socket.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace sky {

UdpReceiver::UdpReceiver(QObject* parent) : QObject(parent), socket_(new QUdpSocket(this)) {
    connect(socket_, &QUdpSocket::readyRead, this, &UdpReceiver::ReadPending);
}

bool UdpReceiver::Listen(uint16_t port, QString* error) {
    // Releases the port held before, so Listen can be called again to move; if the new bind fails,
    // nothing is listened to.
    socket_->close();
    // The IPv4 loopback address and nothing else: no Any, no dual stack.
    if (socket_->bind(QHostAddress(QHostAddress::LocalHost), port)) return true;
    if (error) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                     .arg(port)
                     .arg(socket_->errorString());
    }
    return false;
}

bool UdpReceiver::IsListening() const { return socket_->state() == QAbstractSocket::BoundState; }
QHostAddress UdpReceiver::address() const { return socket_->localAddress(); }
uint16_t UdpReceiver::port() const { return socket_->localPort(); }

void UdpReceiver::ReadPending() {
    // Reads until the socket is empty, since readyRead may not come again for datagrams left
    // behind.
    while (socket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_->receiveDatagram();
        if (!datagram.isValid()) break;  // a socket error; the next readyRead retries
        emit DatagramReceived(datagram.data());
    }
}

UdpSender::UdpSender(uint16_t port, QObject* parent)
    : QObject(parent), socket_(new QUdpSocket(this)), port_(port) {}

bool UdpSender::Send(const QByteArray& datagram) {
    // writeDatagram returns -1 on an error, which can't equal the size, so that gives false.
    return socket_->writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), port_) ==
           datagram.size();
}

}  // namespace sky
