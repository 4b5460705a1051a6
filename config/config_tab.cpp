/*
 * Sends a tab's packets through the link's builder, one at a time or as a list with the event
 * queue drained after each packet.
 */
#include "config/config_tab.h"

namespace sky::console {

ConfigTab::ConfigTab(ConfigTabContext& context, const char* name, QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(name);
}

void ConfigTab::Send(std::span<const uint8_t> packet) {
    SendConfigPacket(context_.link.builder, packet);
}

void ConfigTab::SendAndDrain(std::span<const ConfigPacket> packets) {
    for (const ConfigPacket& packet : packets) {
        Send(packet);
        Drain();
    }
}

}  // namespace sky::console
