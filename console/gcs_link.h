#pragma once
// The serial connection to the board without a window: opening and closing
// the port and draining received bytes into the link in 250-byte chunks as
// soon as the port announces them. What happens on the link's clock is the
// supervisor's.

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "console/link_supervisor.h"
#include "link/link.h"
#include "platform/link_port.h"
#include "platform/udp_forwarder.h"

namespace sky::console {

class GcsLink : public QObject {
    Q_OBJECT
public:
    // Makes the port for a name of the port box ("SIM", "ttyUSB0", a path,
    // "tcp:HOST:PORT", ...).
    // May return null for a name it cannot serve.
    using PortFactory = std::function<std::unique_ptr<LinkPort>(const QString& name)>;
    // True while the flight recorder replays a log: live bytes are discarded.
    using ReplayGate = std::function<bool()>;

    static constexpr int kChunkSize = 250;

    GcsLink(TLink& link, PortFactory open_port, QObject* parent = nullptr);
    ~GcsLink() override;

    void SetReplayGate(ReplayGate replaying) { replaying_ = std::move(replaying); }

    bool connected() const { return link_.flags.connected; }
    // The frames come from a forwarding station: nothing sent reaches the board.
    bool watching() const { return link_.flags.watching; }
    LinkPort* port() const { return port_.get(); }
    LinkSupervisor& supervisor() { return supervisor_; }
    // Copies of the board's good frames for a watching station.
    UdpFrameForwarder& forwarder() { return forwarder_; }
    // A reconnecting port (TCP) has lost its peer and is trying again.
    bool interrupted() const { return interrupted_; }

    // Opens the named port and purges both queues; on success version_ok is
    // cleared and connected set. On failure error names the device.
    bool Connect(const QString& device, QString* error);
    // Closes the port (purging it first when asked, as at program exit).
    void Disconnect(bool purge_first = false);

    // The receive path, run on the port's receive event: reads what the port
    // announced, in chunks of at most 250 bytes, and feeds it to the link
    // (and the forwarder) unless a log is being replayed. Returns the number
    // of bytes read.
    int64_t ReceiveWaiting();

signals:
    // The open port failed (device unplugged); the link is now disconnected.
    void LinkLost(const QString& message);
    // The port stays open, but the user should know (ModemManager probing it).
    void LinkAdvice(const QString& message);
    // The port lost its peer but stays open and reconnects by itself; the
    // link is still connected. LinkResumed follows when it is back.
    void LinkInterrupted(const QString& message);
    void LinkResumed();

private:
    void OnPortFailed(const QString& message);
    void ReleasePort();

    TLink& link_;
    PortFactory open_port_;
    ReplayGate replaying_;
    LinkSupervisor supervisor_;
    std::unique_ptr<LinkPort> port_;
    UdpFrameForwarder forwarder_;
    bool interrupted_ = false;
    std::array<uint8_t, kChunkSize> chunk_{};
};

}  // namespace sky::console
