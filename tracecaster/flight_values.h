#pragma once
// What the plots draw: the values of every record's line, taken in the same
// walk over the log as the CSV, and any column of them as a series.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/large_array.h"
#include "tracecaster/convert_log.h"
#include "tracecaster/log_walk.h"

namespace sky::trace {

struct FlightValues {
    ConvertStatus status = ConvertStatus::finished;  // corrupt: cut short at damage
    LargeArray<LogValues> records;                   // record i's line shows records[i]
    bool whole = true;  // false when the map stopped at damage or went around it
};

// The values of the records `map` names.
FlightValues ReadFlightValues(LogReader& log, const LogMap& map,
                              const ConvertProgress& progress = {});

// Opens and maps the log (past damage when `salvage` is set) and reads it;
// no_file, invalid_file or not_a_log when there is nothing to read.
FlightValues ReadFlightValues(const std::filesystem::path& log_path, bool salvage);

// Column `column` of Columns() at every record.
LargeArray<double> ColumnSeries(std::span<const LogValues> records, size_t column);
// The same for several columns in one pass over the records.
std::vector<LargeArray<double>> ColumnSeries(std::span<const LogValues> records,
                                             std::span<const size_t> columns);

}  // namespace sky::trace
