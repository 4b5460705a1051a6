#pragma once
// The log conversion shared by the converter window and its command line:
// one semicolon-separated line per selected record, optionally the KML
// flight path and the board's terminal text.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "flightlog/log_reader.h"
#include "tracecaster/log_columns.h"
#include "tracecaster/text_output.h"

namespace sky::trace {

struct ConvertOptions {
    ColumnGroups groups;
    bool kml = false;       // write base + ".kml"
    bool terminal = false;  // write base + ".log"
    uint8_t rate_divisor = 0;
};

enum class ConvertStatus { finished, no_file, invalid_file, corrupt, write_failed };

// "Finished", "No file", "Invalid file", "logfile corrupt", or the write error.
std::string ConvertStatusText(ConvertStatus status);

// Told the progress in percent after every record that carried bytes; the
// window lets pending events run there.
using ConvertProgress = std::function<void(int percent)>;

// Converts `record_count` records (the count taken when the log was chosen)
// read from the start of `log`. kml and terminal may be null when not wanted.
// Ends with "logfile corrupt" at a record the count did not vouch for (a file
// changed since), after finishing the outputs with what was converted so far.
ConvertStatus ConvertRecords(LogReader& log, int32_t record_count, const ConvertOptions& options,
                             TextSink& csv, TextSink* kml, std::string* terminal,
                             const ConvertProgress& progress = {});

// Converts the log at `log_path` into base + ".csv" (and ".kml", ".log" as
// chosen). An empty log_path means no file was chosen.
ConvertStatus ConvertLog(const std::filesystem::path& log_path, int32_t record_count,
                         const std::filesystem::path& base, const ConvertOptions& options,
                         const ConvertProgress& progress = {});

}  // namespace sky::trace
