#pragma once
// The command line of tracecaster-cli:
//   tracecaster-cli [--att] [--rci] [--rco] [--nav] [--gps] [--raw] [--pow]
//                   [--dbg] [--kml] [--log] [--rate 10|5|2|1|1/2|1/5|1/10]
//                   [--out BASE] [--salvage] LOG
//   tracecaster-cli --help | --version
// With no group option only attitude is written, as the window starts;
// --kml also selects the GPS columns, as its check box does.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "tracecaster/convert_log.h"

namespace sky::trace {

struct CliOptions {
    ConvertOptions convert;
    std::filesystem::path log;   // empty when none was given ("No file")
    std::filesystem::path base;  // the outputs' name without suffix
    bool salvage = false;        // go on past damaged records
    bool help = false;           // --help: the rest of the line is not read
    bool version = false;        // --version: likewise
};

// The usage text, with the exit statuses.
extern const std::string_view kCliUsage;

// Parses the arguments after the program name. Returns false with a message
// in `error` for unknown options, a missing or unknown rate, or two logs.
bool ParseCliArgs(std::span<const std::string_view> args, CliOptions& options, std::string& error);

}  // namespace sky::trace
