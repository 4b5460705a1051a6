// Feeds arbitrary text to the list file reader. A list it accepts holds no
// line break or zero byte in any path, and writing it out and reading it back
// gives the same paths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "voicebinder/voice_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sky::voice;
    std::string error;
    auto paths =
        ParseVoiceList(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!paths) {
        if (!error.starts_with("line ")) __builtin_trap();
        return 0;
    }
    for (const std::string& p : *paths) {
        if (p.find_first_of(std::string_view("\n\0", 2)) != std::string::npos) __builtin_trap();
    }
    auto again = ParseVoiceList(FormatVoiceList(*paths), nullptr);
    if (!again || *again != *paths) __builtin_trap();
    return 0;
}
