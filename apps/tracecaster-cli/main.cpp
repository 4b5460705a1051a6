// tracecaster-cli: converts one flight log from the command line, writing the
// same files as the converter window for the same choices.

#include <cstdio>
#include <string_view>
#include <vector>

#include "flightlog/log_reader.h"
#include "tracecaster/cli_options.h"
#include "tracecaster/convert_log.h"

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    sky::trace::CliOptions options;
    std::string error;
    if (!sky::trace::ParseCliArgs(args, options, error)) {
        std::fprintf(stderr, "%s\n%.*s", error.c_str(), static_cast<int>(sky::trace::kCliUsage.size()),
                     sky::trace::kCliUsage.data());
        return 2;
    }
    auto fail = [](sky::trace::ConvertStatus status) {
        std::fprintf(stderr, "%s\n", sky::trace::ConvertStatusText(status).c_str());
        return 1;
    };
    if (options.log.empty()) return fail(sky::trace::ConvertStatus::no_file);
    auto count = sky::CountLogRecords(options.log, sky::kConverterMaxRecordSize);
    if (!count) return fail(sky::trace::ConvertStatus::invalid_file);
    sky::trace::ConvertStatus status = sky::trace::ConvertLog(options.log, *count, options.base, options.convert);
    if (status != sky::trace::ConvertStatus::finished) return fail(status);
    std::printf("Finished\n");
    return 0;
}
