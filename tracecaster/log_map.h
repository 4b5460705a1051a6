#pragma once
// Where the convertible records of a flight log lie. The counting scan keeps
// its rule: it stops at the first record that fails a test. The map also
// tells where that happened and how much of the file follows, so damage is
// reported rather than silently cut off; with salvage it hunts past damaged
// bytes for the next stretch of good records and goes on from there.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "flightlog/log_reader.h"

namespace sky::trace {

// Records counted back to back from `offset`.
struct LogSegment {
    uint64_t offset = 0;
    int32_t records = 0;
};

// Bytes the salvage hunt passed over.
struct LogGap {
    uint64_t offset = 0;
    uint64_t length = 0;
};

struct LogMap {
    std::vector<LogSegment> segments;  // in file order, none empty
    std::vector<LogGap> gaps;          // in file order
    uint64_t file_size = 0;
    // Where the scan stopped: the records from here on are not converted.
    uint64_t readable_end = 0;
    // True when the scan stopped at anything but the file's last record, well
    // formed and ending exactly at the end of the file (which the counting
    // rule leaves out of every log).
    bool damaged = false;

    int32_t records() const;
    // Nothing was lost to damage.
    bool whole() const { return !damaged && gaps.empty(); }
};

// The first `records` records of a log, as a count taken elsewhere vouches.
LogMap FirstRecords(int32_t records);

// How many well-formed records in a row make a place to resume after damage.
constexpr int kSalvageRun = 3;

// True when `bytes` begins with kSalvageRun records back to back, each with
// its marker, at most kConverterMaxRecordSize long and lying within `bytes`.
bool StartsRecordRun(std::span<const uint8_t> bytes);

// Maps the log with the converter's record limit. Leaves the reader at 0.
LogMap MapLog(LogReader& log, bool salvage);

// Told every record as the map counts it, in file order, and where the map
// goes on past damage.
class RecordScan {
public:
    virtual void Record(uint64_t offset, std::span<const uint8_t> payload) = 0;
    virtual void Resume() = 0;  // the next record follows a gap

protected:
    ~RecordScan() = default;
};

// The same map, taken in one pass with whatever reads the records: each
// record is read from the file once.
LogMap MapLog(LogReader& log, bool salvage, RecordScan& scan);

// True when `map` found no record and none lies anywhere past the damage
// either (a file of zeros, a picture): the file is not a log. The hunt past
// the damage runs here unless `map` was taken with salvage. Leaves the reader at 0.
bool HoldsNoRecord(LogReader& log, const LogMap& map, bool salvaged);

// Opens `path` as a log only when it is a regular file of at least 3 bytes;
// never waits on a FIFO. Null means "Invalid file".
std::unique_ptr<LogReader> OpenLog(const std::filesystem::path& path);

// Opens and maps; empty for "Invalid file".
std::optional<LogMap> MapLog(const std::filesystem::path& path, bool salvage);

}  // namespace sky::trace
