#pragma once
// A tab whose page is built outside the configuration window (the Packages
// page belongs to the station's flash transfer): the window shows the page
// and sends its opening requests with those of the other tabs.

#include <vector>

#include "config/config_tab.h"

namespace sky::console {

class HostedTab : public ConfigTab {
    Q_OBJECT
public:
    using ConfigTab::ConfigTab;

    // The page fills the tab; opening: the requests sent when the window opens.
    void Host(QWidget* page, std::vector<ConfigPacket> opening);

    std::vector<ConfigPacket> OpeningRequests() const override { return opening_; }

private:
    std::vector<ConfigPacket> opening_;
};

}  // namespace sky::console
