/*
 * Turns the command line into a CliOptions, or into one error message and false. ParseCliArgs
 * walks the arguments once from left to right and hands column lists to ParseColumns and sizes to
 * ParseSize. Group options collect in a selection of their own, which replaces the default one
 * only if a group was named. What depends on the whole line, such as pairing --plot with --png and
 * naming the outputs after the log, waits until the loop is done, so option order does not matter
 * there.
 */
#include "tracecaster/cli_options.h"

#include <charconv>
#include <optional>
#include <utility>

#include "tracecaster/log_columns.h"

namespace sky::trace {
namespace {

// "alt,roll,Vbat1" as column indices; the first unknown name is the error.
bool ParseColumns(std::string_view list, std::vector<size_t>& columns, std::string& error) {
    // The list is cut from the front: for "alt,roll" the comma is at 3, so four characters go and
    // "roll" is left. Names are looked up untrimmed, and one given twice is stored twice. Columns
    // found before an unknown name stay in the vector.
    for (;;) {
        const size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        const std::optional<size_t> column = FindColumn(name);
        if (!column) {
            error = "unknown column: \"" + std::string(name) + "\"; the columns are " +
                    ColumnNameList();
            return false;
        }
        columns.push_back(*column);
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

// "WxH", each side from 100 to 10000 pixels.
bool ParseSize(std::string_view text, int& width, int& height) {
    // from_chars stops at the first character that is not part of the number, so the end test
    // refuses "600px". An empty side or a number too big for int comes back as an error.
    auto number = [](std::string_view t, int& out) {
        auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), out);
        return error == std::errc{} && end == t.data() + t.size() && out >= 100 && out <= 10000;
    };
    const size_t x = text.find('x');
    return x != std::string_view::npos && number(text.substr(0, x), width) &&
           number(text.substr(x + 1), height);
}

}  // namespace

const std::string_view kCliUsage =
    "Usage: tracecaster-cli [OPTION]... LOG\n"
    "  or:  tracecaster-cli --plot COLUMNS --png FILE [--size WxH] [--salvage] LOG\n"
    "  or:  tracecaster-cli --help | --version\n"
    "OPTION is a column group (--att, --rci, --rco, --nav, --gps, --raw, --pow,\n"
    "--dbg), --kml, --log, --rate 10|5|2|1|1/2|1/5|1/10, --out BASE or --salvage.\n"
    "\n"
    "Converts the flight log LOG into BASE.csv, with --kml also BASE.kml (the flight\n"
    "path) and with --log BASE.log (the board's terminal text). BASE is the log's\n"
    "file name, in the current folder, unless --out gives it. Without a group option\n"
    "only attitude is written; --kml adds the GPS columns.\n"
    "  --salvage  go on past a damaged record from the next place where three good\n"
    "             records follow one another, and report every gap skipped\n"
    "  --plot     draw the comma-separated CSV columns (for example alt,roll,Vbat1)\n"
    "             against time into the PNG image FILE (default size 1600x600)\n"
    "Exit status:\n"
    "  0  the whole log was converted\n"
    "  1  nothing was written: no log, not a log, an output that is the log\n"
    "     itself, or an output that cannot be written\n"
    "  2  bad command line\n"
    "  3  the log is damaged: it was converted up to the damage (with --salvage,\n"
    "     around it) and the damage is reported on standard error\n";

bool ParseCliArgs(std::span<const std::string_view> args, CliOptions& options, std::string& error) {
    ColumnGroups picked{};
    // Only groups named on the line may count in this selection; the default one comes back after
    // the loop when none was named.
    picked.att = false;
    bool any_group = false;
    const std::pair<std::string_view, bool*> flags[] = {
        {"--att", &picked.att}, {"--rci", &picked.rci}, {"--rco", &picked.rco},
        {"--nav", &picked.nav}, {"--gps", &picked.gps}, {"--raw", &picked.raw},
        {"--pow", &picked.pow}, {"--dbg", &picked.dbg},
    };
    ConvertOptions& convert = options.convert;
    // Stays empty without --out; the log's file name then serves whole, so logs/f12.dat gives
    // f12.dat and the table goes to f12.dat.csv.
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
        if (arg == "--help" || arg == "--version") {
            (arg == "--help" ? options.help : options.version) = true;
            // Leaves before the checks after the loop, so --help needs no log, but a mistake in an
            // earlier argument has already returned false.
            return true;
        }
        if (arg == "--kml") {
            convert.kml = true;
        } else if (arg == "--log") {
            convert.terminal = true;
        } else if (arg == "--salvage") {
            options.salvage = true;
        } else if (arg == "--rate" || arg == "--out" || arg == "--plot" || arg == "--png" ||
                   arg == "--size") {
            if (i + 1 >= args.size()) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            // Stepping i over the value keeps the loop from reading it as an option or a log, so a
            // value may begin with a dash.
            std::string_view value = args[++i];
            if (arg == "--out") {
                base = value;
                continue;
            }
            if (arg == "--png") {
                options.png = value;
                continue;
            }
            if (arg == "--plot") {
                if (!ParseColumns(value, options.plot_columns, error)) return false;
                continue;
            }
            if (arg == "--size") {
                if (!ParseSize(value, options.width, options.height)) {
                    error = "bad size: " + std::string(value) + " (WxH, 100 to 10000 each)";
                    return false;
                }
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
            // A lone "-" also ends up here, because an option needs at least one character after
            // the dash.
            options.log = arg;
        }
    }
    if (options.plot_columns.empty() != options.png.empty()) {
        error = "--plot and --png go together";
        return false;
    }
    convert.groups = any_group ? picked : ColumnGroups{};
    // Must follow the choice of groups, which would overwrite it. The conversion looks for path
    // points only while the GPS group is on.
    if (convert.kml) convert.groups.gps = true;
    // Outputs are named after the log and written to the current folder.
    options.base = !base.empty() ? base : options.log.filename();
    // A missing log is no error here: options.log stays empty and the conversion answers with
    // no_file.
    return true;
}

}  // namespace sky::trace
