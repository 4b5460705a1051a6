#pragma once
// The board behind UDP. "udp:PORT" listens (on 127.0.0.1 unless another local
// address is named): the board is the sender of the last datagram that held a
// good frame, and nothing is sent before one has arrived; a datagram without
// a good frame from anyone else is dropped and changes nothing. "udpout:
// HOST:PORT" sends to HOST:PORT and takes datagrams from there only.
//
// Datagrams are read a bounded number per turn of the event loop, so a flood
// cannot starve the window; what is accepted waits, bounded too, for the
// station's usual receive path.

#include <QHostAddress>
#include <QHostInfo>
#include <QUdpSocket>
#include <vector>

#include "platform/link_port.h"
#include "platform/net_port_name.h"

namespace sky {

class UdpLinkPort : public LinkPort {
    Q_OBJECT
public:
    static constexpr int kDatagramsPerTurn = 256;
    // Accepted bytes not yet read beyond this are dropped, oldest first.
    static constexpr size_t kMaxWaiting = 1 << 20;

    explicit UdpLinkPort(NetPortName name, QObject* parent = nullptr);
    ~UdpLinkPort() override;

    QString Name() const;
    // A numeric address opens at once; a host name is looked up without
    // waiting, and a name that does not resolve is reported through Failed.
    // Until the lookup ends the port is not open and writes go nowhere.
    bool Open(QString* error) override;
    void Close() override;
    void Purge() override;
    int64_t BytesAvailable() const override;
    int64_t Read(uint8_t* out, int64_t max) override;

    bool IsOpen() const override;
    void Write(std::span<const uint8_t> frame) override;

    uint16_t local_port() const { return socket_.localPort(); }
    bool has_peer() const { return has_peer_; }
    QHostAddress peer_address() const { return peer_address_; }
    uint16_t peer_port() const { return peer_port_; }
    // Datagrams dropped because they came from elsewhere without a good frame.
    uint64_t ignored_datagrams() const { return ignored_; }

private:
    void ReadPending();
    bool FromPeer(const QHostAddress& address, uint16_t port) const;
    void Keep(const uint8_t* data, size_t size);
    bool SendTo(const QHostAddress& target, QString* reason);
    void OnLookedUp(const QHostInfo& info);

    NetPortName name_;
    QUdpSocket socket_;
    bool has_peer_ = false;
    QHostAddress peer_address_;
    uint16_t peer_port_ = 0;
    uint64_t ignored_ = 0;
    int lookup_id_ = -1;  // a host name lookup under way
    bool read_queued_ = false;
    std::vector<uint8_t> datagram_;
    std::vector<uint8_t> waiting_;
    size_t head_ = 0;  // waiting_[head_..] is unread
};

// The address of a host name or numeric address, IPv4 first; null when the
// name does not resolve. The lookup waits on the system's resolver: for the
// command line only, never on the window thread.
QHostAddress ResolveHost(const QString& host, QString* error);
// The address a finished lookup found, IPv4 first; null (and why) when none.
QHostAddress PickHostAddress(const QHostInfo& info, QString* error);

}  // namespace sky
