#include "tracecaster/flight_values.h"

#include <algorithm>
#include <utility>

#include "tracecaster/log_columns.h"

namespace sky::trace {

FlightValues ReadFlightValues(LogReader& log, const LogMap& map, const ConvertProgress& progress) {
    FlightValues flight;
    flight.records.reserve(static_cast<size_t>(map.records()));
    LogState state;
    const WalkResult walk = WalkRecords(
        log, map, state, [&flight](int32_t, const LogValues& v) { flight.records.push_back(v); },
        progress);
    if (walk.corrupt) flight.status = ConvertStatus::corrupt;
    return flight;
}

FlightValues ReadFlightValues(const std::filesystem::path& log_path, bool salvage) {
    FlightValues flight;
    if (log_path.empty()) {
        flight.status = ConvertStatus::no_file;
        return flight;
    }
    const std::unique_ptr<LogReader> log = OpenLog(log_path);
    if (log == nullptr) {
        flight.status = ConvertStatus::invalid_file;
        return flight;
    }
    const LogMap map = MapLog(*log, salvage);
    if (HoldsNoRecord(*log, map, salvage)) {
        flight.status = ConvertStatus::not_a_log;
        return flight;
    }
    flight = ReadFlightValues(*log, map);
    flight.whole = map.whole();
    return flight;
}

LargeArray<double> ColumnSeries(std::span<const LogValues> records, size_t column) {
    return std::move(ColumnSeries(records, std::span(&column, 1)).front());
}

std::vector<LargeArray<double>> ColumnSeries(std::span<const LogValues> records,
                                             std::span<const size_t> columns) {
    // Each value is written once: the series are reserved, not filled first.
    std::vector<LargeArray<double>> series(columns.size());
    for (LargeArray<double>& s : series) s.reserve(records.size());
    // A block of records stays in the cache while every column takes its values.
    constexpr size_t kBlock = 1024;
    for (size_t begin = 0; begin < records.size(); begin += kBlock) {
        const size_t end = std::min(records.size(), begin + kBlock);
        for (size_t k = 0; k < columns.size(); ++k) {
            const auto value = Columns()[columns[k]].value;
            LargeArray<double>& out = series[k];
            for (size_t i = begin; i < end; ++i) out.push_back(value(records[i]));
        }
    }
    return series;
}

}  // namespace sky::trace
