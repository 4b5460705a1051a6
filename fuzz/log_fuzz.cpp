// Arbitrary bytes as a flight log: the counting scan with both readers'
// limits, then the conversion with every output, all in memory.

#include <cstddef>
#include <cstdint>
#include <string>

#include "flightlog/log_reader.h"
#include "fuzz/memory_file.h"
#include "tracecaster/convert_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = MemoryFile("log_fuzz", data, size);
    if (fd < 0) return 0;
    sky::LogReader log(fd);
    sky::CountLogRecords(log, sky::kPlayerMaxRecordSize);
    int32_t count = sky::CountLogRecords(log, sky::kConverterMaxRecordSize);

    sky::trace::ConvertOptions options;
    options.groups = {true, true, true, true, true, true, true, true};
    options.kml = true;
    options.terminal = true;
    options.rate_divisor = size % 2 == 0 ? 0 : 4;
    sky::trace::StringSink csv, kml;
    std::string terminal;
    // One more record than counted: the reader must stop at the file's end.
    sky::trace::ConvertRecords(log, sky::trace::FirstRecords(count + 1), options, csv, &kml,
                               &terminal);
    return 0;
}
