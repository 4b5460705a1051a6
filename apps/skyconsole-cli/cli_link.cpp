#include "apps/skyconsole-cli/cli_link.h"

#include "platform/net_link_ports.h"
#include "platform/serial_port.h"

namespace sky::cli {

std::unique_ptr<LinkPort> OpenCliPort(const std::string& name) {
    const QString device = QString::fromStdString(name);
    if (std::unique_ptr<LinkPort> net = MakeNetLinkPort(device)) return net;
    return std::make_unique<SerialPort>(device);
}

std::optional<std::string> CliForwarder::Attach(BoardSession& session, const std::string& address) {
    if (address.empty()) return std::nullopt;
    QString error;
    if (!forwarder_.Start(QString::fromStdString(address), &error)) return error.toStdString();
    session.SetByteTap([this](std::span<const uint8_t> bytes) { forwarder_.OfferBytes(bytes); });
    return std::nullopt;
}

}  // namespace sky::cli
