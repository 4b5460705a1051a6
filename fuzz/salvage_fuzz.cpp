// Arbitrary bytes as a damaged flight log. The plain map must agree with the
// counting scan; the salvaged map must begin as the plain one, keep its
// segments and gaps in order and inside the file; converting over it must
// read every record it vouches for.

#include <cstddef>
#include <cstdint>
#include <string>

#include "flightlog/log_reader.h"
#include "fuzz/memory_file.h"
#include "tracecaster/convert_log.h"
#include "tracecaster/log_map.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

void CheckSalvaged(const sky::trace::LogMap& plain, const sky::trace::LogMap& map, size_t size) {
    Check(map.records() >= plain.records());
    Check(map.readable_end <= size && map.file_size == size);
    if (!plain.segments.empty()) {
        Check(map.segments.front().offset == 0);
        Check(map.segments.front().records == plain.segments.front().records);
    }
    uint64_t last = 0;
    for (const sky::trace::LogGap& gap : map.gaps) {
        Check(gap.length > 0 && gap.offset >= last && gap.offset + gap.length <= size);
        last = gap.offset + gap.length;
    }
    for (size_t i = 1; i < map.segments.size(); ++i) {
        Check(map.segments[i].offset > map.segments[i - 1].offset);
        Check(map.segments[i].records >= sky::trace::kSalvageRun - 1);
    }
    for (const sky::trace::LogSegment& segment : map.segments) {
        Check(segment.records > 0 && segment.offset < size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sky::trace::StartsRecordRun({data, size});
    int fd = MemoryFile("salvage_fuzz", data, size);
    if (fd < 0) return 0;
    sky::LogReader log(fd);
    const sky::trace::LogMap plain = sky::trace::MapLog(log, false);
    Check(plain.gaps.empty() && plain.segments.size() <= 1);
    Check(plain.records() == sky::CountLogRecords(log, sky::kConverterMaxRecordSize));
    const sky::trace::LogMap salvaged = sky::trace::MapLog(log, true);
    CheckSalvaged(plain, salvaged, size);

    sky::trace::ConvertOptions options;
    options.groups = {true, true, true, true, true, true, true, true};
    options.kml = options.terminal = true;
    sky::trace::StringSink csv, kml;
    std::string terminal;
    const sky::trace::ConvertResult result =
        sky::trace::ConvertRecords(log, salvaged, options, csv, &kml, &terminal);
    Check(result.status == sky::trace::ConvertStatus::finished);
    Check(result.records == salvaged.records());
    return 0;
}
