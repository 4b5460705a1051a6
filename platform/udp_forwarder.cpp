/*
 * Cuts the board's byte stream into frames and sends each one on as a datagram to a single target.
 * Bytes enter through OfferBytes, copier_ passes whole frames to send_, and send_ notes version
 * frames before it decides whether to write. Start either binds the socket at once or leaves that
 * to OnLookedUp, and until then active_ is true while lookup_id_ holds frames back. In the other
 * direction DropReplies empties the socket and uses what arrives as a sign that the watcher wants
 * the version and the marker.
 */
#include "platform/udp_forwarder.h"

#include <QTimer>

#include "link/capture_port.h"
#include "link/message_types.h"
#include "platform/net_port_name.h"
#include "platform/udp_link_port.h"

namespace sky {

UdpFrameForwarder::UdpFrameForwarder(QObject* parent) : QObject(parent) {
    marker_ = EncodeFrame(msg::kForwardedLink, {});
    send_ = [this](std::span<const uint8_t> frame) {
        // The mask ignores the top bit of the type byte, so a version frame counts with or without
        // it. This comes before the active_ test so that the version is also kept while forwarding
        // is off or a lookup runs.
        if ((frame[2] & 0x7F) == msg::kFirmwareVersion) version_.assign(frame.begin(), frame.end());
        // During a lookup active_ is already true but there is no address or bound socket yet, so
        // the frame is neither written nor counted.
        if (!active_ || lookup_id_ >= 0) return;
        WriteToWatcher(frame);
        ++frames_sent_;
    };
    connect(&socket_, &QUdpSocket::readyRead, this, &UdpFrameForwarder::DropReplies);
}

bool UdpFrameForwarder::Start(const QString& address, QString* error) {
    // Ends an earlier target first, including a lookup whose late answer would otherwise overwrite
    // the new address.
    Stop();
    const HostPortParse parsed = ParseHostPort(address.trimmed().toStdString());
    QString reason;
    if (!parsed.address) {
        reason = QString::fromStdString(parsed.error);
    } else {
        host_ = QString::fromStdString(parsed.address->host);
        port_ = parsed.address->port;
        address_ = QHostAddress(host_);
        if (address_.isNull()) {
            // A name: looked up without holding the window; OnLookedUp goes on.
            active_ = true;
            lookup_id_ = QHostInfo::lookupHost(host_, this, &UdpFrameForwarder::OnLookedUp);
            return true;
        }
        if (Bind(&reason)) return true;
    }
    if (error != nullptr) *error = QStringLiteral("Cannot forward to %1: %2").arg(address, reason);
    return false;
}

// Port 0 lets the system choose the local port. reason must not be null, and active_ is set only
// once the bind has worked.
bool UdpFrameForwarder::Bind(QString* reason) {
    const QHostAddress local = address_.isLoopback() ? QHostAddress(QHostAddress::LocalHost)
                                                     : QHostAddress(QHostAddress::AnyIPv4);
    if (!socket_.bind(local, 0)) {
        *reason = socket_.errorString();
        return false;
    }
    active_ = true;
    return true;
}

void UdpFrameForwarder::OnLookedUp(const QHostInfo& info) {
    // Cleared first: this lookup is over, so Stop below has nothing to abort, and send_ may let
    // frames through once Bind succeeds.
    lookup_id_ = -1;
    QString reason;
    address_ = PickHostAddress(info, &reason);
    if (!address_.isNull() && Bind(&reason)) return;
    // Stops before the signal, so a slot that asks active() sees false and may call Start again.
    Stop();
    emit Failed(QStringLiteral("Cannot forward to %1:%2: %3").arg(host_).arg(port_).arg(reason));
}

// Leaves the target, the counters and version_ alone, so a later Start can still repeat the
// version to a new watcher.
void UdpFrameForwarder::Stop() {
    if (lookup_id_ >= 0) QHostInfo::abortHostLookup(lookup_id_);
    lookup_id_ = -1;
    active_ = false;
    socket_.close();
}

void UdpFrameForwarder::ForgetBoard() {
    copier_ = FrameCopier();
    version_.clear();
}

QString UdpFrameForwarder::target() const {
    const QString host = address_.isNull() ? host_ : address_.toString();
    return QStringLiteral("%1:%2").arg(host).arg(port_);
}

void UdpFrameForwarder::OfferBytes(std::span<const uint8_t> bytes) {
    // Framed even while not forwarding, so that the board's version is known
    // to a watcher that starts later.
    copier_.Feed(bytes, send_);
}

void UdpFrameForwarder::WriteToWatcher(std::span<const uint8_t> frame) {
    socket_.writeDatagram(reinterpret_cast<const char*>(frame.data()),
                          static_cast<qint64>(frame.size()), address_, port_);
}

void UdpFrameForwarder::DropReplies() {
    // Bounded per turn like the link ports; the rest waits for the next one.
    bool watcher_asked = false;
    for (int i = 0; i < 256 && socket_.hasPendingDatagrams(); ++i) {
        // One byte is enough, because reading a datagram discards whatever does not fit and only
        // the sender matters here.
        char sink[1];
        QHostAddress sender;
        quint16 sender_port = 0;
        if (socket_.readDatagram(sink, sizeof sink, &sender, &sender_port) < 0) break;
        ++replies_dropped_;
        // Only the watcher named by the user is answered, never a stranger.
        watcher_asked =
            watcher_asked ||
            (sender_port == port_ && sender.isEqual(address_, QHostAddress::ConvertV4MappedToIPv4));
    }
    // One answer per turn: forty datagrams from the watcher in one turn bring one version and one
    // marker. The marker goes out even when no version is known.
    if (watcher_asked && active_) {
        if (!version_.empty()) {
            WriteToWatcher(version_);
            ++versions_repeated_;
        }
        WriteToWatcher(marker_);
        ++watchers_told_;
    }
    // One later turn at a time, however often readyRead comes meanwhile.
    if (socket_.hasPendingDatagrams() && !read_queued_) {
        read_queued_ = true;
        QTimer::singleShot(0, this, [this] {
            // Reset before the call, so that DropReplies can queue a further turn: 600 waiting
            // datagrams take turns of 256, 256 and 88.
            read_queued_ = false;
            DropReplies();
        });
    }
}

}  // namespace sky
