#include "console/gcs_link.h"

#include "link/message_types.h"

namespace sky::console {

GcsLink::GcsLink(TLink& link, PortFactory open_port, QObject* parent)
    : QObject(parent),
      link_(link),
      open_port_(std::move(open_port)),
      replaying_([] { return false; }),
      rates_([] { return TelemetryRateItems{}; }) {}

GcsLink::~GcsLink() { Disconnect(); }

bool GcsLink::Connect(const QString& device, QString* error) {
    Disconnect();
    std::unique_ptr<LinkPort> port = open_port_ ? open_port_(device) : nullptr;
    if (port == nullptr) {
        if (error != nullptr)
            *error = QStringLiteral("Cannot open port %1: no such port").arg(device);
        return false;
    }
    if (!port->Open(error)) return false;
    port->Purge();
    connect(port.get(), &LinkPort::RxChar, this, &GcsLink::RxChar);
    connect(port.get(), &LinkPort::Failed, this, &GcsLink::OnPortFailed);
    port_ = std::move(port);
    link_.builder.SetPort(port_.get());
    link_.flags.version_ok = false;
    link_.flags.connected = true;
    return true;
}

void GcsLink::Disconnect(bool purge_first) {
    if (port_ == nullptr) return;
    if (purge_first) port_->Purge();
    port_->Close();
    ReleasePort();
    port_.reset();
}

void GcsLink::ReleasePort() {
    link_.flags.connected = false;
    link_.builder.SetPort(nullptr);
    port_->disconnect(this);
}

void GcsLink::OnPortFailed(const QString& message) {
    if (port_ == nullptr) return;
    ReleasePort();
    // The port is the sender of this signal; it goes once the signal returns.
    port_.release()->deleteLater();
    emit LinkLost(message);
}

int64_t GcsLink::ReceiveWaiting() {
    if (port_ == nullptr) return 0;
    const int64_t announced = port_->BytesAvailable();
    int64_t total = 0;
    while (total < announced) {
        const int64_t n = port_->Read(chunk_.data(), kChunkSize);
        if (n <= 0) break;
        if (!replaying_()) link_.Feed(std::span<const uint8_t>(chunk_.data(), n));
        total += n;
    }
    return total;
}

LinkRateTexts GcsLink::SecondTick() {
    TLinkStats& stats = link_.stats;
    LinkRateTexts texts;
    texts.bitrate = QStringLiteral("Bitrate %1 bps").arg(uint64_t{stats.bytes_received} * 8);
    total_bytes_ += stats.bytes_received;
    stats.bytes_received = 0;
    texts.packets = QStringLiteral("IN %1pps OUT %2pps")
                        .arg(stats.good_frames - last_good_frames_)
                        .arg(stats.packets_sent - last_packets_sent_);
    last_good_frames_ = stats.good_frames;
    last_packets_sent_ = stats.packets_sent;
    HandshakePoll();
    return texts;
}

void GcsLink::HandshakePoll() {
    const TLinkFlags& flags = link_.flags;
    if (!flags.connected || flags.version_ok || flags.fw_busy) return;
    SendRequest(msg::kRequestCurrentModel);
    SendRequest(msg::kRequestBoardConfig);
    SendRequest(msg::kRequestVersion);
    SendTelemetryRates(link_.builder, rates_());
    SendRequest(msg::kModelNamesRequest);
}

void GcsLink::SendRequest(uint8_t type) {
    link_.builder.BeginPacket();
    link_.builder.PutByte(type);
    link_.builder.SendPacket();
}

}  // namespace sky::console
