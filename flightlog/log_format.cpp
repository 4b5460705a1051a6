/*
 * Converts record numbers to and from clock text at ten records a second, and builds log file
 * names. LogTimeText drops the tenths, so parsing its text gives the first record of the second
 * shown.
 */
#include "flightlog/log_format.h"

#include <charconv>

namespace sky {

std::string LogTimeText(int64_t records) {
    // Zero and negative counts read as 0:00:00; 36615 records are 3661 whole seconds, shown as
    // 1:01:01.
    int64_t seconds = records > 0 ? records / 10 : 0;
    int64_t minutes = seconds / 60 % 60;
    std::string text = std::to_string(seconds / 3600) + ":";
    auto two = [&text](int64_t v) {
        text += static_cast<char>('0' + v / 10);
        text += static_cast<char>('0' + v % 10);
    };
    two(minutes);
    text += ':';
    two(seconds % 60);
    return text;
}

std::optional<int32_t> ParseLogTime(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    uint32_t hours = 0;  // unsigned: no sign is taken
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), hours);
    const size_t digits = static_cast<size_t>(end - text.data());
    // Hours then exactly ":MM:SS"; 9999 hours keeps the record count in range.
    if (error != std::errc{} || digits == 0 || digits > 4 || text.size() != digits + 6) {
        return std::nullopt;
    }
    // Reads one ":NN" field, or gives -1. The length test above guarantees three characters in
    // both slices, so the indexing needs no check.
    auto two = [](std::string_view t) -> int {
        if (t[0] != ':' || t[1] < '0' || t[1] > '5' || t[2] < '0' || t[2] > '9') return -1;
        return (t[1] - '0') * 10 + (t[2] - '0');
    };
    const int minutes = two(text.substr(digits, 3));
    const int seconds = two(text.substr(digits + 3, 3));
    if (minutes < 0 || seconds < 0) return std::nullopt;
    // The largest input, 9999:59:59, gives 359999990, which fits in 32 bits.
    return static_cast<int32_t>(((int64_t{hours} * 60 + minutes) * 60 + seconds) * 10);
}

std::string LogFileName(int32_t n) { return "log_" + std::to_string(n) + ".qlog"; }

}  // namespace sky
