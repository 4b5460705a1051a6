#include "voicebinder/voice_list.h"

namespace sky::voice {

std::string FormatVoiceList(const VoiceSlotPaths& paths) {
    std::string text = "Path\r\n";
    for (const std::string& p : paths) text += p + "\r\n";
    return text;
}

VoiceSlotPaths ParseVoiceList(std::string_view text) {
    VoiceSlotPaths paths;
    size_t line = 0;
    while (!text.empty() && line <= paths.size()) {
        size_t end = text.find('\n');
        std::string_view row = text.substr(0, end);
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        if (line > 0) paths[line - 1] = std::string(row);
        ++line;
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return paths;
}

}  // namespace sky::voice
