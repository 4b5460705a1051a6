// flash put and flash get.
#include "apps/skyconsole-cli/commands.h"

namespace sky::cli {

int FlashPut(BoardSession&, bool, const std::string&, bool) {
    Complain("flash put is not available yet");
    return kBadCommand;
}

int FlashGet(BoardSession&, bool, const std::string&) {
    Complain("flash get is not available yet");
    return kBadCommand;
}

}  // namespace sky::cli
