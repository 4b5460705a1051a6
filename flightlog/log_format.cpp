#include "flightlog/log_format.h"

namespace sky {

std::string LogTimeText(int64_t records) {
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

std::string LogFileName(int32_t n) { return "log_" + std::to_string(n) + ".qlog"; }

}  // namespace sky
