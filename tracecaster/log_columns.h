#pragma once
// The text the converter writes: the semicolon-separated lines (every field
// followed by ";", lines ending in CR LF) and the KML flight path (LF).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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

// One column after the time: its name in the header, the group that writes
// it, and its value as a number (the scaled value the line shows; the flight
// mode and fix words are given as their codes).
struct Column {
    std::string_view name;
    bool ColumnGroups::*group;
    const char* group_name;  // the group's box in "Data Filter"
    double (*value)(const LogValues&);
};

// Every column in output order.
std::span<const Column> Columns();
// The index of the column named `name`, exactly as in the header.
std::optional<size_t> FindColumn(std::string_view name);
// "roll, pitch, ..." for messages that list the known names.
std::string ColumnNameList();

// The time column's value of record `record`, in seconds.
inline double RecordTime(int32_t record) { return record * 0.1; }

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
