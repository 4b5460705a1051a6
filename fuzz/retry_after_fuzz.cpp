// Arbitrary Retry-After header values: a wait is only ever read from a plain
// number, and is never negative.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/area_downloader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    const auto seconds = sky::ParseRetryAfter(value);
    if (!seconds) return 0;
    if (seconds->count() < 0 || value.find_first_of("0123456789") == std::string_view::npos) {
        __builtin_trap();
    }
    for (char c : value) {
        if (!(c >= '0' && c <= '9') && c != ' ' && c != '\t') __builtin_trap();
    }
    return 0;
}
