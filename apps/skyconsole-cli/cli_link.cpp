/*
 * Creates the port object for a name, leaving BoardSession::Connect to open it, and hooks a UDP
 * forwarder to the session's byte tap. The forwarder then gets each chunk from the board after the
 * link has had it.
 */
#include "apps/skyconsole-cli/cli_link.h"

#include "platform/net_link_ports.h"
#include "platform/net_port_name.h"
#include "platform/serial_port.h"
#include "platform/udp_link_port.h"

namespace sky::cli {

std::unique_ptr<LinkPort> OpenCliPort(const std::string& name) {
    const QString device = QString::fromStdString(name);
    // A null result sends the name on to be used as a serial device.
    if (std::unique_ptr<LinkPort> net = MakeNetLinkPort(device)) return net;
    return std::make_unique<SerialPort>(device);
}

std::optional<std::string> CliForwarder::Attach(BoardSession& session, const std::string& address) {
    if (address.empty()) return std::nullopt;
    QString target = QString::fromStdString(address);
    // The command line may wait for the resolver; a name that does not
    // resolve is refused here, before the board is asked anything.
    const HostPortParse parsed = ParseHostPort(address);
    if (parsed.address && QHostAddress(QString::fromStdString(parsed.address->host)).isNull()) {
        QString reason;
        const QHostAddress found =
            ResolveHost(QString::fromStdString(parsed.address->host), &reason);
        if (found.isNull()) return "Cannot forward to " + address + ": " + reason.toStdString();
        target = QStringLiteral("%1:%2").arg(found.toString()).arg(parsed.address->port);
    }
    QString error;
    if (!forwarder_.Start(target, &error)) return error.toStdString();
    // The tap holds a pointer to this object, so the forwarder must outlive the session's reads. A
    // tap set later would replace this one.
    session.SetByteTap([this](std::span<const uint8_t> bytes) { forwarder_.OfferBytes(bytes); });
    return std::nullopt;
}

}  // namespace sky::cli
