#pragma once
// The text the converter writes: the semicolon-separated lines (every field
// followed by ";", lines ending in CR LF) and the KML flight path (LF).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tracecaster/log_state.h"

namespace sky::trace {

// The column groups of "Data Filter", in output order after the time column.
struct ColumnGroups {
    bool att = true;
    bool rci = false;
    bool rco = false;
    bool nav = false;
    bool gps = false;
    bool raw = false;
    bool pow = false;
    bool dbg = false;
};

// Room one line can take at most, all groups included.
constexpr size_t kMaxLineLength = 1024;
// Room one KML point can take at most.
constexpr size_t kMaxKmlPointLength = 64;

std::string HeaderLine(const ColumnGroups& groups);

// Writes the line of record `record` at `out` and returns its end.
char* FormatLine(char* out, const LogValues& v, int32_t record, const ColumnGroups& groups);

// "lon,lat,alt" and LF.
char* FormatKmlPoint(char* out, const LogValues& v);

extern const std::string_view kKmlHeader;
extern const std::string_view kKmlFooter;

// The output rates of the "Freq" list and their divisors: with divisor d,
// one record in d + 1 gives a line.
struct RateItem {
    std::string_view text;
    uint8_t divisor;
};
inline constexpr std::array<RateItem, 7> kOutputRateItems{{
    {"10", 0},
    {"5", 1},
    {"2", 4},
    {"1", 9},
    {"1/2", 19},
    {"1/5", 49},
    {"1/10", 99},
}};

}  // namespace sky::trace
