/*
 * Turns a typed port name into the TCP or UDP port object that serves it. The name is parsed here,
 * once; a malformed one becomes a RefusedPort, so its error reaches the caller through Open like
 * that of a port that fails to open.
 */
#include "platform/net_link_ports.h"

#include "platform/net_port_name.h"
#include "platform/tcp_link_port.h"
#include "platform/udp_link_port.h"

namespace sky {
namespace {

// A name that cannot be served: Open says why.
class RefusedPort : public LinkPort {
public:
    // The port never opens: it has no bytes to read and drops what is written.
    explicit RefusedPort(QString reason) : reason_(std::move(reason)) {}
    bool Open(QString* error) override {
        if (error != nullptr) *error = reason_;
        return false;
    }
    void Close() override {}
    void Purge() override {}
    int64_t BytesAvailable() const override { return 0; }
    int64_t Read(uint8_t*, int64_t) override { return 0; }
    bool IsOpen() const override { return false; }
    void Write(std::span<const uint8_t>) override {}

private:
    QString reason_;
};

}  // namespace

std::unique_ptr<LinkPort> MakeNetLinkPort(const QString& name) {
    const std::string text = name.trimmed().toStdString();
    // Tested before parsing, because null means "not a network name", while a parse error must
    // yield a port.
    if (!IsNetPortName(text)) return nullptr;
    const NetPortParse parsed = ParseNetPortName(text);
    if (!parsed.name) return std::make_unique<RefusedPort>(QString::fromStdString(parsed.error));
    if (parsed.name->transport == NetTransport::tcp) {
        return std::make_unique<TcpLinkPort>(QString::fromStdString(parsed.name->host),
                                             parsed.name->port);
    }
    return std::make_unique<UdpLinkPort>(*parsed.name);
}

}  // namespace sky
