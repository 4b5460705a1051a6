#pragma once
// The serial connection to the board without a window: opening and closing
// the port, draining received bytes into the link in 250-byte chunks, the
// per-second link statistics and the request burst that repeats until the
// board has identified itself.

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "console/board_commands.h"
#include "link/link.h"
#include "platform/link_port.h"

namespace sky::console {

// The texts of Label10 and Label11 after a second's tick.
struct LinkRateTexts {
    QString bitrate;
    QString packets;
};

class GcsLink : public QObject {
    Q_OBJECT
public:
    // Makes the port for a name of the port box ("SIM", "ttyUSB0", a path).
    // May return null for a name it cannot serve.
    using PortFactory = std::function<std::unique_ptr<LinkPort>(const QString& name)>;
    // True while the flight recorder replays a log: live bytes are discarded.
    using ReplayGate = std::function<bool()>;
    using RateSource = std::function<TelemetryRateItems()>;

    static constexpr int kChunkSize = 250;

    GcsLink(TLink& link, PortFactory open_port, QObject* parent = nullptr);
    ~GcsLink() override;

    void SetReplayGate(ReplayGate replaying) { replaying_ = std::move(replaying); }
    void SetRateSource(RateSource rates) { rates_ = std::move(rates); }

    bool connected() const { return link_.flags.connected; }
    LinkPort* port() const { return port_.get(); }
    uint32_t total_bytes() const { return total_bytes_; }

    // Opens the named port and purges both queues; on success version_ok is
    // cleared and connected set. On failure error names the device.
    bool Connect(const QString& device, QString* error);
    // Closes the port (purging it first when asked, as at program exit).
    void Disconnect(bool purge_first = false);

    // The receive path: reads what the port announced, in chunks of at most
    // 250 bytes, and feeds it to the link unless a log is being replayed.
    // Returns the number of bytes read.
    int64_t ReceiveWaiting();

    // The link part of the one-second tick: statistics texts, then the poll.
    LinkRateTexts SecondTick();
    // While connected, not identified and no firmware update runs: asks for
    // the model, board configuration, version, the six rates and the names.
    void HandshakePoll();

    // The byte sent for a rate selector item; -1 for an item that does not exist.

signals:
    // Bytes are waiting on the open port.
    void RxChar();
    // The open port failed (device unplugged); the link is now disconnected.
    void LinkLost(const QString& message);

private:
    void OnPortFailed(const QString& message);
    void ReleasePort();
    void SendRequest(uint8_t type);

    TLink& link_;
    PortFactory open_port_;
    ReplayGate replaying_;
    RateSource rates_;
    std::unique_ptr<LinkPort> port_;
    std::array<uint8_t, kChunkSize> chunk_{};
    uint32_t last_good_frames_ = 0;
    uint32_t last_packets_sent_ = 0;
    uint32_t total_bytes_ = 0;
};

}  // namespace sky::console
