#include "tracecaster/cli_options.h"

#include <utility>

namespace sky::trace {

const std::string_view kCliUsage =
    "usage: tracecaster-cli [--att] [--rci] [--rco] [--nav] [--gps] [--raw] [--pow] [--dbg]\n"
    "                       [--kml] [--log] [--rate 10|5|2|1|1/2|1/5|1/10] [--out BASE] LOG\n";

bool ParseCliArgs(std::span<const std::string_view> args, CliOptions& options, std::string& error) {
    ColumnGroups picked{};
    picked.att = false;
    bool any_group = false;
    const std::pair<std::string_view, bool*> flags[] = {
        {"--att", &picked.att}, {"--rci", &picked.rci}, {"--rco", &picked.rco},
        {"--nav", &picked.nav}, {"--gps", &picked.gps}, {"--raw", &picked.raw},
        {"--pow", &picked.pow}, {"--dbg", &picked.dbg},
    };
    ConvertOptions& convert = options.convert;
    std::filesystem::path base;

    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        bool matched = false;
        for (const auto& [name, flag] : flags) {
            if (arg == name) {
                *flag = true;
                any_group = matched = true;
            }
        }
        if (matched) continue;
        if (arg == "--kml") {
            convert.kml = true;
        } else if (arg == "--log") {
            convert.terminal = true;
        } else if (arg == "--rate" || arg == "--out") {
            if (i + 1 >= args.size()) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            std::string_view value = args[++i];
            if (arg == "--out") {
                base = value;
                continue;
            }
            bool known = false;
            for (const RateItem& item : kOutputRateItems) {
                if (item.text == value) {
                    convert.rate_divisor = item.divisor;
                    known = true;
                }
            }
            if (!known) {
                error = "unknown rate: " + std::string(value);
                return false;
            }
        } else if (arg.size() > 1 && arg.front() == '-') {
            error = "unknown option: " + std::string(arg);
            return false;
        } else if (!options.log.empty()) {
            error = "only one log can be converted at a time";
            return false;
        } else {
            options.log = arg;
        }
    }
    convert.groups = any_group ? picked : ColumnGroups{};
    if (convert.kml) convert.groups.gps = true;
    // Outputs are named after the log and written to the current folder.
    options.base = !base.empty() ? base : options.log.filename();
    return true;
}

}  // namespace sky::trace
