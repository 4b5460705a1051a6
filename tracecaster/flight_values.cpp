#include "tracecaster/flight_values.h"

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
    return ReadFlightValues(*log, MapLog(*log, salvage));
}

std::vector<double> ColumnSeries(std::span<const LogValues> records, size_t column) {
    const auto value = Columns()[column].value;
    std::vector<double> series(records.size());
    for (size_t i = 0; i < records.size(); ++i) series[i] = value(records[i]);
    return series;
}

}  // namespace sky::trace
