#pragma once
// A copy of every good frame received from the board, one datagram each, to
// a watching station's "udp:PORT". The forwarding socket reads and drops
// whatever comes back: a watcher's commands never reach the board this way.
// A watcher that started late has missed the board's version message and
// keeps asking for it; when it asks (sends anything), the last version
// message seen is sent to it again, from here, so that it shows the board;
// then a frame no board sends (type 100) tells the watcher that it watches,
// so that it refuses commands instead of sending them nowhere.

#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QString>
#include <QUdpSocket>
#include <span>
#include <vector>

#include "platform/frame_copier.h"

namespace sky {

class UdpFrameForwarder : public QObject {
    Q_OBJECT
public:
    explicit UdpFrameForwarder(QObject* parent = nullptr);

    // "HOST:PORT", or a bare PORT on 127.0.0.1; false with the reason. A
    // host name is looked up without waiting: forwarding is on meanwhile (no
    // frame goes out yet), and a name that does not resolve stops it and is
    // reported through Failed.
    bool Start(const QString& address, QString* error);
    void Stop();
    bool active() const { return active_; }
    // "127.0.0.1:14550" (the name typed while it is looked up)
    QString target() const;

    // Another board may answer now (a new connection): its version is not known.
    void ForgetBoard();

    // Bytes as received from the board, in order (looked at even while not
    // forwarding, for the version).
    void OfferBytes(std::span<const uint8_t> bytes);

    uint64_t frames_sent() const { return frames_sent_; }
    uint64_t replies_dropped() const { return replies_dropped_; }
    uint64_t versions_repeated() const { return versions_repeated_; }
    uint64_t watchers_told() const { return watchers_told_; }

signals:
    // The host name to forward to did not resolve; forwarding has stopped.
    void Failed(const QString& message);

private:
    void DropReplies();
    void WriteToWatcher(std::span<const uint8_t> frame);
    bool Bind(QString* reason);
    void OnLookedUp(const QHostInfo& info);

    QUdpSocket socket_;
    FrameCopier copier_;
    FrameCopier::FrameOut send_;
    QHostAddress address_;
    QString host_;        // as typed, for messages
    int lookup_id_ = -1;  // a host name lookup under way
    bool read_queued_ = false;
    uint16_t port_ = 0;
    bool active_ = false;
    uint64_t frames_sent_ = 0;
    uint64_t replies_dropped_ = 0;
    uint64_t versions_repeated_ = 0;
    uint64_t watchers_told_ = 0;
    std::vector<uint8_t> marker_;  // the frame that tells the watcher it watches
    std::vector<uint8_t> version_;  // the board's last version message
};

}  // namespace sky
