/*
 * Owns the open port and keeps the link's flags and the builder's port pointer in step with it.
 * Connect installs a port and starts the supervisor, ReceiveWaiting moves its bytes to the link
 * and the forwarder, and the port leaves either through Disconnect or through OnPortFailed. Both
 * ways out go through ReleasePort, so the flags and pointers are reset alike.
 */
#include "console/gcs_link.h"

namespace sky::console {

GcsLink::GcsLink(TLink& link, PortFactory open_port, QObject* parent)
    : QObject(parent),
      link_(link),
      open_port_(std::move(open_port)),
      replaying_([] { return false; }),
      supervisor_(link) {}

GcsLink::~GcsLink() { Disconnect(); }

bool GcsLink::Connect(const QString& device, QString* error) {
    // The old port is closed first, so a failed attempt leaves the link disconnected rather than
    // on the previous port.
    Disconnect();
    std::unique_ptr<LinkPort> port = open_port_ ? open_port_(device) : nullptr;
    if (port == nullptr) {
        if (error != nullptr)
            *error = QStringLiteral("Cannot open port %1: no such port").arg(device);
        return false;
    }
    // On failure the local pointer destroys the port; none of the link's state has been touched
    // yet.
    if (!port->Open(error)) return false;
    port->Purge();
    connect(port.get(), &LinkPort::RxChar, this, &GcsLink::ReceiveWaiting);
    connect(port.get(), &LinkPort::Failed, this, &GcsLink::OnPortFailed);
    connect(port.get(), &LinkPort::Advice, this, &GcsLink::LinkAdvice);
    connect(port.get(), &LinkPort::Interrupted, this, [this](const QString& message) {
        interrupted_ = true;
        emit LinkInterrupted(message);
    });
    connect(port.get(), &LinkPort::Resumed, this, [this] {
        interrupted_ = false;
        // What answers may be a board that restarted meanwhile, its
        // telemetry off: the handshake identifies it and sets the rates again.
        link_.flags.version_ok = false;
        supervisor_.Connected();
        emit LinkResumed();
    });
    port_ = std::move(port);
    forwarder_.ForgetBoard();
    // The builder has its port before the link is marked connected and the supervisor is told, so
    // whatever they send has somewhere to go.
    link_.builder.SetPort(port_.get());
    link_.flags.version_ok = false;
    link_.flags.connected = true;
    supervisor_.Connected();
    return true;
}

void GcsLink::Disconnect(bool purge_first) {
    if (port_ == nullptr) return;
    if (purge_first) port_->Purge();
    port_->Close();
    ReleasePort();
    port_.reset();
}

// Needs a port in port_. The builder's pointer is cleared here, before the callers let the port
// go, and the signal connections are cut so that a closing port cannot call back.
void GcsLink::ReleasePort() {
    link_.flags.connected = false;
    link_.flags.watching = false;
    interrupted_ = false;
    link_.builder.SetPort(nullptr);
    port_->disconnect(this);
}

void GcsLink::OnPortFailed(const QString& message) {
    if (port_ == nullptr) return;
    ReleasePort();
    // The port is the sender of this signal; it goes once the signal returns.
    port_.release()->deleteLater();
    // Emitted last: a slot sees a disconnected link with no port and may connect again.
    emit LinkLost(message);
}

int64_t GcsLink::ReceiveWaiting() {
    if (port_ == nullptr) return 0;
    const int64_t announced = port_->BytesAvailable();
    int64_t total = 0;
    // Bounded by the amount announced at the start, so a steady stream cannot hold the event loop.
    // With 600 bytes waiting the reads are typically 250, 250 and 100.
    while (total < announced) {
        const int64_t n = port_->Read(chunk_.data(), kChunkSize);
        if (n <= 0) break;
        // During a replay the bytes are still read and counted, which keeps the port's queue
        // drained, but nobody gets them.
        if (!replaying_()) {
            const std::span<const uint8_t> bytes(chunk_.data(), static_cast<size_t>(n));
            link_.Feed(bytes);
            forwarder_.OfferBytes(bytes);
        }
        total += n;
    }
    return total;
}

}  // namespace sky::console
