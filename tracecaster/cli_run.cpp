#include "tracecaster/cli_run.h"

#include <string>

#include "base/suite_version.h"
#include "tracecaster/cli_options.h"
#include "tracecaster/convert_report.h"

namespace sky::trace {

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

int RunTracecasterCli(std::span<const std::string_view> args, std::ostream& out,
                      std::ostream& err) {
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
    const ConvertResult result =
        ConvertLogFile(options.log, options.base, options.convert, options.salvage);
    const int status = CliExitStatus(result);
    std::ostream& to = status == kExitConverted ? out : err;
    for (const std::string& line : ReportLines(result)) to << line << '\n';
    return status;
}

}  // namespace sky::trace
