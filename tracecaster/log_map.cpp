#include "tracecaster/log_map.h"

#include <algorithm>
#include <limits>

#include "base/file_io.h"
#include "flightlog/log_format.h"

namespace sky::trace {
namespace {

bool WellFormed(const LogRecordHeader& header) {
    return header.HasMarker() && header.TotalSize() <= kConverterMaxRecordSize;
}

// Passes over bytes from `offset`, where the reader stands at a record that
// failed, to the next place where a run of good records begins.
std::optional<uint64_t> HuntRecordRun(LogReader& log, uint64_t offset, uint64_t file_size) {
    constexpr uint64_t kWindow = kSalvageRun * kConverterMaxRecordSize;
    for (uint64_t at = offset + 1; at + kSalvageRun * kLogHeaderSize <= file_size; ++at) {
        const size_t n = static_cast<size_t>(std::min(kWindow, file_size - at));
        const uint8_t* bytes = log.Skip(1) ? log.Peek(n) : nullptr;
        if (bytes == nullptr) return std::nullopt;  // the file shrank
        if (StartsRecordRun({bytes, n})) return at;
    }
    return std::nullopt;
}

}  // namespace

int32_t LogMap::records() const {
    int32_t total = 0;
    for (const LogSegment& s : segments) total += s.records;
    return total;
}

LogMap FirstRecords(int32_t records) {
    LogMap map;
    if (records > 0) map.segments.push_back({0, records});
    return map;
}

bool StartsRecordRun(std::span<const uint8_t> bytes) {
    size_t at = 0;
    for (int i = 0; i < kSalvageRun; ++i) {
        if (bytes.size() - at < kLogHeaderSize) return false;
        const LogRecordHeader header = DecodeLogHeader(bytes.data() + at);
        if (!WellFormed(header) || header.TotalSize() > bytes.size() - at) return false;
        at += header.TotalSize();
    }
    return true;
}

namespace {

LogMap Scan(LogReader& log, bool salvage, RecordScan* scan) {
    LogMap map;
    map.file_size = log.size();
    log.Rewind();
    uint64_t offset = 0;
    int32_t total = 0;
    for (;;) {
        // The counting scan from `offset`: a record counts when it is well
        // formed and ends before the end of the file.
        LogSegment segment{offset, 0};
        bool shrank = false;
        while (total < std::numeric_limits<int32_t>::max()) {
            const uint8_t* bytes = log.Peek(kLogHeaderSize);
            if (bytes == nullptr) break;
            const LogRecordHeader header = DecodeLogHeader(bytes);
            if (!WellFormed(header) || offset + header.TotalSize() >= map.file_size) break;
            const uint8_t* record = log.Peek(header.TotalSize());
            if (record == nullptr) {
                shrank = true;
                break;
            }
            if (scan != nullptr) scan->Record(offset, {record + kLogHeaderSize, header.length});
            log.Skip(header.TotalSize());
            offset += header.TotalSize();
            ++segment.records;
            ++total;
        }
        if (segment.records > 0) map.segments.push_back(segment);
        map.readable_end = offset;
        const uint8_t* stop = shrank ? nullptr : log.Peek(kLogHeaderSize);
        map.damaged = stop == nullptr || !WellFormed(DecodeLogHeader(stop)) ||
                      DecodeLogHeader(stop).TotalSize() != map.file_size - offset;
        if (!map.damaged || !salvage || shrank) break;
        const std::optional<uint64_t> resume = HuntRecordRun(log, offset, map.file_size);
        if (!resume) break;
        map.gaps.push_back({offset, *resume - offset});
        offset = *resume;
        if (scan != nullptr) scan->Resume();
    }
    log.Rewind();
    return map;
}

}  // namespace

LogMap MapLog(LogReader& log, bool salvage) { return Scan(log, salvage, nullptr); }

LogMap MapLog(LogReader& log, bool salvage, RecordScan& scan) { return Scan(log, salvage, &scan); }

bool HoldsNoRecord(LogReader& log, const LogMap& map, bool salvaged) {
    if (map.records() > 0 || !map.damaged) return false;
    return salvaged || MapLog(log, true).records() == 0;
}

std::unique_ptr<LogReader> OpenLog(const std::filesystem::path& path) {
    const int fd = OpenRegularFile(path.string(), nullptr);
    if (fd < 0) return nullptr;
    auto log = std::make_unique<LogReader>(fd);
    if (log->size() < kLogHeaderSize) return nullptr;
    return log;
}

std::optional<LogMap> MapLog(const std::filesystem::path& path, bool salvage) {
    const std::unique_ptr<LogReader> log = OpenLog(path);
    if (log == nullptr) return std::nullopt;
    return MapLog(*log, salvage);
}

}  // namespace sky::trace
