/*
 * Runs one command line from arguments to exit status. RunTracecasterCli parses first, answers
 * --help and --version, and then either plots through the PlotWriter it was given or converts the
 * log and prints the report lines. The status is worked out before anything is reported, because
 * it also decides which stream gets the text.
 */
#include "tracecaster/cli_run.h"

#include <string>

#include "base/file_io.h"
#include "base/suite_version.h"
#include "tracecaster/cli_options.h"
#include "tracecaster/convert_report.h"

namespace sky::trace {

// Damage shows up in two ways: as the status corrupt, or as a finished run whose map is not whole.
// Both give 3, while the statuses left to the default give 1.
int CliExitStatus(const ConvertResult& result) {
    switch (result.status) {
        case ConvertStatus::finished:
            return result.map.whole() ? kExitConverted : kExitDamaged;
        case ConvertStatus::corrupt:
            return kExitDamaged;
        default:
            return kExitFailed;
    }
}

namespace {

int RunPlot(const CliOptions& options, std::ostream& out, std::ostream& err,
            const PlotWriter& plot) {
    if (!plot) {
        err << "this tracecaster-cli was built without plots\n";
        return kExitFailed;
    }
    // Has to come before the plot is drawn, or the image could replace the log it is drawn from.
    if (!options.log.empty() && IsSameFile(options.log.string(), options.png.string())) {
        err << ConvertStatusText(ConvertStatus::same_file) << ": " << options.png.string() << '\n';
        return kExitFailed;
    }
    const FlightValues flight = ReadFlightValues(options.log, options.salvage);
    // A corrupt status is let through on purpose: the records read up to the damage are still
    // plotted, and the exit status tells of it below.
    if (flight.status == ConvertStatus::no_file || flight.status == ConvertStatus::invalid_file ||
        flight.status == ConvertStatus::not_a_log) {
        err << ConvertStatusText(flight.status) << '\n';
        return kExitFailed;
    }
    std::string error;
    if (!plot(options, flight, error)) {
        err << error << '\n';
        return kExitFailed;
    }
    const bool damaged = flight.status == ConvertStatus::corrupt || !flight.whole;
    (damaged ? err : out) << "Plotted " << flight.records.size() << " records into "
                          << options.png.string() << (damaged ? " (the log is damaged)" : "")
                          << '\n';
    return damaged ? kExitDamaged : kExitConverted;
}

}  // namespace

int RunTracecasterCli(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                      const PlotWriter& plot) {
    CliOptions options;
    std::string error;
    if (!ParseCliArgs(args, options, error)) {
        err << error << '\n' << kCliUsage;
        return kExitUsage;
    }
    if (options.help) {
        out << kCliUsage;
        return kExitConverted;
    }
    if (options.version) {
        out << "tracecaster-cli " << kSuiteVersion << '\n';
        return kExitConverted;
    }
    if (!options.plot_columns.empty()) return RunPlot(options, out, err, plot);
    const ConvertResult result =
        ConvertLogFile(options.log, options.base, options.convert, options.salvage);
    // Any status but 0 sends the whole report to err, even when a damaged log was converted and
    // its outputs written.
    const int status = CliExitStatus(result);
    std::ostream& to = status == kExitConverted ? out : err;
    for (const std::string& line : ReportLines(result)) to << line << '\n';
    return status;
}

}  // namespace sky::trace
