/*
 * Makes a UDP socket look like a byte stream to the rest of the station. ReadPending filters
 * datagrams by sender and Keep appends the accepted ones to waiting_, from which Read takes bytes
 * at head_ after RxChar has told the reader. Write sends each frame to the current peer, which is
 * fixed by the name in one mode and learned from traffic in the other. Open, a finished lookup and
 * Close share lookup_id_ and the peer fields, and Close puts all of them back to the unopened
 * state.
 */
#include "platform/udp_link_port.h"

#include <QHostInfo>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "platform/frame_copier.h"

namespace sky {
namespace {

bool SameAddress(const QHostAddress& a, const QHostAddress& b) {
    return a.isEqual(b, QHostAddress::ConvertV4MappedToIPv4);
}

}  // namespace

QHostAddress ResolveHost(const QString& host, QString* error) {
    QHostAddress address(host);
    // A numeric address needs no resolver, so this path does not wait.
    if (!address.isNull()) return address;
    return PickHostAddress(QHostInfo::fromName(host), error);
}

QHostAddress PickHostAddress(const QHostInfo& info, QString* error) {
    QHostAddress found;
    for (const QHostAddress& candidate : info.addresses()) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol) return candidate;
        if (found.isNull()) found = candidate;
    }
    if (found.isNull() && error != nullptr) {
        *error =
            QStringLiteral("the host %1 is unknown (%2)").arg(info.hostName(), info.errorString());
    }
    return found;
}

// 65536 bytes exceed the largest UDP payload over IPv4 (65507), so a datagram is not cut short
// when read.
UdpLinkPort::UdpLinkPort(NetPortName name, QObject* parent)
    : LinkPort(parent), name_(std::move(name)), datagram_(65536) {
    connect(&socket_, &QUdpSocket::readyRead, this, &UdpLinkPort::ReadPending);
}

UdpLinkPort::~UdpLinkPort() { Close(); }

QString UdpLinkPort::Name() const { return QString::fromStdString(FormatNetPortName(name_)); }

// True can mean that a lookup has merely begun, or that a listening socket still has no peer;
// IsOpen tells whether writes go out. Calling it again drops the old peer and any unread bytes.
bool UdpLinkPort::Open(QString* error) {
    Close();
    QString reason;
    bool bound = false;
    if (name_.transport == NetTransport::udp_listen) {
        const QHostAddress local(QString::fromStdString(name_.host));
        bound = socket_.bind(local, name_.port);
        if (!bound) reason = socket_.errorString();
    } else {
        const QHostAddress target(QString::fromStdString(name_.host));
        if (target.isNull()) {
            // A name: looked up without holding the window; OnLookedUp goes on.
            lookup_id_ = QHostInfo::lookupHost(QString::fromStdString(name_.host), this,
                                               &UdpLinkPort::OnLookedUp);
            return true;
        }
        bound = SendTo(target, &reason);
    }
    if (!bound) {
        if (error != nullptr) *error = QStringLiteral("Cannot open %1: %2").arg(Name(), reason);
        Close();
        return false;
    }
    return true;
}

bool UdpLinkPort::SendTo(const QHostAddress& target, QString* reason) {
    // The peer is set before the bind, so after a failure the caller must Close to clear it again.
    // No datagram has to arrive first: once bound, the port is open for writing.
    peer_address_ = target;
    peer_port_ = name_.port;
    has_peer_ = true;
    // Loopback talks from loopback; another host needs a routed address.
    const QHostAddress local = target.isLoopback() ? QHostAddress(QHostAddress::LocalHost)
                                                   : QHostAddress(QHostAddress::AnyIPv4);
    if (socket_.bind(local, 0)) return true;
    *reason = socket_.errorString();
    return false;
}

void UdpLinkPort::OnLookedUp(const QHostInfo& info) {
    // The lookup has ended, so the Close below must not try to abort it.
    lookup_id_ = -1;
    QString reason;
    const QHostAddress target = PickHostAddress(info, &reason);
    if (!target.isNull() && SendTo(target, &reason)) return;
    // Closed before the signal, so that a slot may call Open again without its work being undone
    // here.
    Close();
    emit Failed(QStringLiteral("Cannot open %1: %2").arg(Name(), reason));
}

void UdpLinkPort::Close() {
    // Without the abort, a late answer would bind the socket of a port that has been closed.
    if (lookup_id_ >= 0) QHostInfo::abortHostLookup(lookup_id_);
    lookup_id_ = -1;
    socket_.close();
    has_peer_ = false;
    peer_port_ = 0;
    peer_address_.clear();
    Purge();
}

void UdpLinkPort::Purge() {
    waiting_.clear();
    head_ = 0;
}

int64_t UdpLinkPort::BytesAvailable() const {
    return static_cast<int64_t>(waiting_.size() - head_);
}

// Returns what is there without waiting. With 100 bytes unread and max 30 it copies 30 and moves
// head_ on by 30; a negative max copies nothing. Once everything is read, Purge rewinds the
// buffer.
int64_t UdpLinkPort::Read(uint8_t* out, int64_t max) {
    const size_t n = static_cast<size_t>(std::clamp<int64_t>(max, 0, BytesAvailable()));
    std::memcpy(out, waiting_.data() + head_, n);
    head_ += n;
    if (head_ == waiting_.size()) Purge();
    return static_cast<int64_t>(n);
}

// Both parts are needed: a listening socket is bound before it knows a peer, and a failed SendTo
// leaves a peer without a bound socket.
bool UdpLinkPort::IsOpen() const {
    return socket_.state() == QAbstractSocket::BoundState && has_peer_;
}

void UdpLinkPort::Write(std::span<const uint8_t> frame) {
    if (!IsOpen()) return;
    socket_.writeDatagram(reinterpret_cast<const char*>(frame.data()),
                          static_cast<qint64>(frame.size()), peer_address_, peer_port_);
}

bool UdpLinkPort::FromPeer(const QHostAddress& address, uint16_t port) const {
    return has_peer_ && port == peer_port_ && SameAddress(address, peer_address_);
}

void UdpLinkPort::Keep(const uint8_t* data, size_t size) {
    // Removes the read part once it is at least half the buffer, so no more bytes are moved than
    // were read. With 100 bytes held, head_ at 60 moves the 40 unread ones to the front, while
    // head_ at 40 waits.
    if (head_ > 0 && head_ >= waiting_.size() / 2) {
        waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    waiting_.insert(waiting_.end(), data, data + size);
    const size_t unread = waiting_.size() - head_;
    // Skips the oldest unread bytes: 1,049,000 unread are 424 over the limit of 1,048,576, so
    // head_ moves on by 424. The cut may fall inside a frame.
    if (unread > kMaxWaiting) head_ += unread - kMaxWaiting;
}

void UdpLinkPort::ReadPending() {
    bool kept = false;
    for (int i = 0; i < kDatagramsPerTurn && socket_.hasPendingDatagrams(); ++i) {
        QHostAddress sender;
        quint16 sender_port = 0;
        const qint64 n =
            socket_.readDatagram(reinterpret_cast<char*>(datagram_.data()),
                                 static_cast<qint64>(datagram_.size()), &sender, &sender_port);
        if (n < 0) break;
        const auto size = static_cast<size_t>(n);
        // Datagrams from the known peer are kept without looking for a good frame in them.
        if (!FromPeer(sender, sender_port)) {
            // Only a listening port takes a new board, and only one that
            // sent a good frame: noise never moves the peer.
            const bool takes_new_board = name_.transport == NetTransport::udp_listen &&
                                         HoldsGoodFrame(std::span(datagram_.data(), size));
            if (!takes_new_board) {
                ++ignored_;
                continue;
            }
            // From here on Write answers the new sender too, and the previous one counts as a
            // stranger until it sends a good frame.
            peer_address_ = sender;
            peer_port_ = sender_port;
            has_peer_ = true;
        }
        Keep(datagram_.data(), size);
        kept = true;
    }
    // What is left is read on a later turn, after the window's own events.
    if (socket_.hasPendingDatagrams() && !read_queued_) {
        read_queued_ = true;
        QTimer::singleShot(0, this, [this] {
            // Reset before the call, so that ReadPending can queue the next turn if datagrams are
            // still left.
            read_queued_ = false;
            ReadPending();
        });
    }
    // Emitted once per turn and last, so a slot that reads or closes the port does not disturb the
    // loop.
    if (kept) emit RxChar();
}

}  // namespace sky
