#pragma once
// The whole run of tracecaster-cli: parse, convert, report.

#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "tracecaster/cli_options.h"
#include "tracecaster/convert_log.h"
#include "tracecaster/flight_values.h"

namespace sky::trace {

// Exit statuses, as the usage text documents them.
constexpr int kExitConverted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitDamaged = 3;

int CliExitStatus(const ConvertResult& result);

// Draws the columns the options chose from `flight` into their PNG file;
// false with the reason. Programs built without Qt have none.
using PlotWriter =
    std::function<bool(const CliOptions& options, const FlightValues& flight, std::string& error)>;

// Runs the command line (the arguments after the program name). --help and
// --version print to `out`; a whole conversion or plot is told on `out`;
// every other report and the usage after a bad command line go to `err`.
int RunTracecasterCli(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                      const PlotWriter& plot = {});

}  // namespace sky::trace
