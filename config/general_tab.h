#pragma once
// The "General" tab: navigation limits, return-to-base conditions, receiver
// and sensors (block 2), the flight-mode channel (block 3) and the mode of
// the active flight-mode switch position (block 4), and the one-shot
// calibration commands.

#include "config/config_tab.h"

namespace sky::console {

class GeneralTab : public ConfigTab {
    Q_OBJECT
public:
    explicit GeneralTab(ConfigTabContext& context, QWidget* parent = nullptr);

    std::vector<ConfigPacket> OpeningRequests() const override;
};

}  // namespace sky::console
