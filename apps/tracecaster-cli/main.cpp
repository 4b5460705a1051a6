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
    sky::CliOptions options;
    std::string error;
    if (!sky::ParseCliArgs(args, options, error)) {
        std::fprintf(stderr, "%s\n%.*s", error.c_str(), static_cast<int>(sky::kCliUsage.size()),
                     sky::kCliUsage.data());
        return 2;
    }
    auto fail = [](sky::ConvertStatus status) {
        std::fprintf(stderr, "%s\n", sky::ConvertStatusText(status).c_str());
        return 1;
    };
    if (options.log.empty()) return fail(sky::ConvertStatus::no_file);
    auto count = sky::CountLogRecords(options.log, sky::kConverterMaxRecordSize);
    if (!count) return fail(sky::ConvertStatus::invalid_file);
    sky::ConvertStatus status = sky::ConvertLog(options.log, *count, options.base, options.convert);
    if (status != sky::ConvertStatus::finished) return fail(status);
    std::printf("Finished\n");
    return 0;
}
