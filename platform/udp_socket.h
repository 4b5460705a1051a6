#pragma once
// UDP on the loopback interface for the simulator bridge: a receiver that
// listens on 127.0.0.1 only (what arrives is forwarded to the board, so no
// other machine may reach it) and a sender to a port on 127.0.0.1. Datagrams
// arrive on the window thread.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <cstdint>

class QUdpSocket;

namespace sky {

class UdpReceiver : public QObject {
    Q_OBJECT
public:
    explicit UdpReceiver(QObject* parent = nullptr);

    // Binds 127.0.0.1:port (0 picks a free port); false with the reason.
    bool Listen(uint16_t port, QString* error);
    bool IsListening() const;
    QHostAddress address() const;
    uint16_t port() const;

signals:
    void DatagramReceived(const QByteArray& datagram);

private:
    void ReadPending();

    QUdpSocket* socket_;
};

class UdpSender : public QObject {
public:
    explicit UdpSender(uint16_t port, QObject* parent = nullptr);

    void SetPort(uint16_t port) { port_ = port; }
    uint16_t port() const { return port_; }
    // Sends one datagram to 127.0.0.1:port; false when it could not be sent.
    bool Send(const QByteArray& datagram);

private:
    QUdpSocket* socket_;
    uint16_t port_;
};

}  // namespace sky
