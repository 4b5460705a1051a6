/*
 * Walks a log's records in file order, showing each to the visitor before its payload is decoded,
 * so a line reports the state left by earlier records. WalkRecords follows a map made beforehand
 * and checks the file against it as it goes. MapAndWalkRecords has no map yet: it gives MapLog a
 * DecodingScan, whose callbacks do the same visiting and decoding while the map is built. Both
 * number records from 0 without restarting at gaps, and both resynchronise the decoder after a
 * gap.
 */
#include "tracecaster/log_walk.h"

#include "flightlog/log_format.h"

namespace sky::trace {

WalkResult WalkRecords(LogReader& log, const LogMap& map, LogState& state,
                       const RecordVisitor& visit, const ConvertProgress& progress) {
    LogDecoder decoder(state);
    WalkResult result;
    const int32_t record_count = map.records();
    int32_t i = 0;  // records are numbered on across gaps
    // Where the reader should stand in the file; it has to advance by exactly what is read or
    // skipped, or the gap test below misjudges the next segment.
    uint64_t offset = 0;
    log.Rewind();
    for (const LogSegment& segment : map.segments) {
        if (segment.offset != offset) {
            // The walk goes forward only. The order test comes first because the unsigned
            // subtraction would wrap for a segment lying behind the current position.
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
            // Counted as soon as it is shown, so a record whose payload then fails to read is
            // still included in the result.
            ++result.records;
            if (header.length != 0) {
                // The size is checked before the payload is asked for, so an oversized length ends
                // the walk as corrupt.
                const uint8_t* bytes = header.TotalSize() <= kConverterMaxRecordSize
                                           ? log.ViewPayload(header.length)
                                           : nullptr;
                if (bytes == nullptr) {
                    result.corrupt = true;
                    return result;
                }
                decoder.Feed({bytes, header.length});
                if (progress) {
                    // The extra 1 avoids a division by zero and keeps the result below 100: the
                    // last of 1000 records gives 999 * 100 / 1001 = 99. The 64-bit product cannot
                    // overflow on long logs.
                    progress(static_cast<int>(int64_t{i} * 100 / (int64_t{record_count} + 1)));
                }
            }
            offset += header.TotalSize();
        }
    }
    return result;
}

namespace {

// Receives records as MapLog finds them. The visitor and progress callbacks are held by reference,
// so a scan must not outlive the call that supplied them.
class DecodingScan final : public RecordScan {
public:
    DecodingScan(LogState& state, const RecordVisitor& visit, const ConvertProgress& progress,
                 uint64_t file_size)
        : state_(state), decoder_(state), visit_(visit), progress_(progress), size_(file_size) {}

    void Record(uint64_t offset, std::span<const uint8_t> payload) override {
        visit_(records_++, state_.values);
        // An empty record still gets its number and its line, but has nothing to decode and
        // reports no progress.
        if (payload.empty()) return;
        decoder_.Feed(payload);
        if (progress_) progress_(static_cast<int>(offset * 100 / (size_ + 1)));
    }
    void Resume() override { decoder_.Resync(); }
    int32_t records() const { return records_; }

private:
    LogState& state_;
    LogDecoder decoder_;
    const RecordVisitor& visit_;
    const ConvertProgress& progress_;
    uint64_t size_;
    int32_t records_ = 0;
};

}  // namespace

WalkResult MapAndWalkRecords(LogReader& log, bool salvage, LogMap& map, LogState& state,
                             const RecordVisitor& visit, const ConvertProgress& progress) {
    DecodingScan scan(state, visit, progress, log.size());
    map = MapLog(log, salvage, scan);
    WalkResult result;
    // The corrupt flag keeps its default of false, since there is no earlier map for the file to
    // disagree with.
    result.records = scan.records();
    return result;
}

}  // namespace sky::trace
