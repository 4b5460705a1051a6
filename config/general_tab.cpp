#include "config/general_tab.h"

#include "link/message_types.h"

namespace sky::console {

GeneralTab::GeneralTab(ConfigTabContext& context, QWidget* parent)
    : ConfigTab(context, "GeneralTab", parent) {}

std::vector<ConfigPacket> GeneralTab::OpeningRequests() const {
    return {RequestConfigBlock(block::kGeneral), RequestConfigBlock(block::kModeChannel)};
}

}  // namespace sky::console
