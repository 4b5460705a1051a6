#include "tracecaster/log_walk.h"

#include "flightlog/log_format.h"

namespace sky::trace {

WalkResult WalkRecords(LogReader& log, const LogMap& map, LogState& state,
                       const RecordVisitor& visit, const ConvertProgress& progress) {
    LogDecoder decoder(state);
    WalkResult result;
    const int32_t record_count = map.records();
    int32_t i = 0;  // records are numbered on across gaps
    uint64_t offset = 0;
    log.Rewind();
    for (const LogSegment& segment : map.segments) {
        if (segment.offset != offset) {
            if (segment.offset < offset || !log.Skip(segment.offset - offset)) {
                result.corrupt = true;
                return result;
            }
            offset = segment.offset;
            decoder.Resync();
        }
        for (const int32_t end = i + segment.records; i < end; ++i) {
            LogRecordHeader header;
            if (!log.ReadHeader(header) || !header.HasMarker()) {
                result.corrupt = true;
                return result;
            }
            visit(i, state.values);
            ++result.records;
            if (header.length != 0) {
                const uint8_t* bytes = header.TotalSize() <= kConverterMaxRecordSize
                                           ? log.ViewPayload(header.length)
                                           : nullptr;
                if (bytes == nullptr) {
                    result.corrupt = true;
                    return result;
                }
                decoder.Feed({bytes, header.length});
                if (progress) {
                    progress(static_cast<int>(int64_t{i} * 100 / (int64_t{record_count} + 1)));
                }
            }
            offset += header.TotalSize();
        }
    }
    return result;
}

}  // namespace sky::trace
