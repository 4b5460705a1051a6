#pragma once
// The command line of tracecaster-cli:
//   tracecaster-cli [--att] [--rci] [--rco] [--nav] [--gps] [--raw] [--pow]
//                   [--dbg] [--kml] [--log] [--rate 10|5|2|1|1/2|1/5|1/10]
//                   [--out BASE] [--salvage] LOG
//   tracecaster-cli --plot COLUMNS --png FILE [--size WxH] [--salvage] LOG
//   tracecaster-cli --help | --version
// With no group option only attitude is written, as the window starts;
// --kml also selects the GPS columns, as its check box does.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tracecaster/convert_log.h"

namespace sky::trace {

struct CliOptions {
    ConvertOptions convert;
    std::filesystem::path log;   // empty when none was given ("No file")
    std::filesystem::path base;  // the outputs' name without suffix
    bool salvage = false;        // go on past damaged records
    // --plot: the columns drawn (indices into Columns()) instead of converting.
    std::vector<size_t> plot_columns;
    std::filesystem::path png;  // where the plot goes
    int width = 1600, height = 600;
    bool help = false;     // --help: the rest of the line is not read
    bool version = false;  // --version: likewise
};

// The usage text, with the exit statuses.
extern const std::string_view kCliUsage;

// Parses the arguments after the program name. Returns false with a message
// in `error` for unknown options, a missing or unknown rate, two logs, an
// unknown column (with the known ones listed), a bad size, or --plot and
// --png without each other.
bool ParseCliArgs(std::span<const std::string_view> args, CliOptions& options, std::string& error);

}  // namespace sky::trace
