#pragma once
// The whole run of tracecaster-cli: parse, convert, report.

#include <ostream>
#include <span>
#include <string_view>

#include "tracecaster/convert_log.h"

namespace sky::trace {

// Exit statuses, as the usage text documents them.
constexpr int kExitConverted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitDamaged = 3;

int CliExitStatus(const ConvertResult& result);

// Runs the command line (the arguments after the program name). --help and
// --version print to `out`; a whole conversion says "Finished" on `out`;
// every other report and the usage after a bad command line go to `err`.
int RunTracecasterCli(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace sky::trace
