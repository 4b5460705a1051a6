/*
 * Fills the tab edge to edge with a ready-made page, which the layout reparents to the tab.
 */
#include "config/hosted_tab.h"

#include <QVBoxLayout>

namespace sky::console {

void HostedTab::Host(QWidget* page, std::vector<ConfigPacket> opening) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    opening_ = std::move(opening);
}

}  // namespace sky::console
