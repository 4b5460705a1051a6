#pragma once
// The log conversion shared by the converter window and its command line:
// one semicolon-separated line per selected record, optionally the KML
// flight path and the board's terminal text.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "flightlog/log_reader.h"
#include "tracecaster/log_columns.h"
#include "tracecaster/log_map.h"
#include "tracecaster/log_walk.h"
#include "tracecaster/text_output.h"

namespace sky::trace {

struct ConvertOptions {
    ColumnGroups groups;
    bool kml = false;       // write base + ".kml"
    bool terminal = false;  // write base + ".log"
    uint8_t rate_divisor = 0;
};

enum class ConvertStatus {
    finished,
    no_file,
    invalid_file,
    not_a_log,  // no record can be read anywhere in the file
    corrupt,
    write_failed,
    same_file
};

struct ConvertResult {
    ConvertStatus status = ConvertStatus::finished;
    int32_t records = 0;  // records that got their line (written or dropped by the rate)
    std::string detail;   // the output that is the log, or why an output could not be written
    LogMap map;           // the records the conversion ran over, with the damage found
};

// "Finished", "No file", "Invalid file", "Not a log: no readable record",
// "logfile corrupt", or the write error.
std::string ConvertStatusText(ConvertStatus status);

// Converts the records `map` names, read from `log`; the decoder starts
// afresh after every gap. kml and terminal may be null when not wanted.
// Ends with "logfile corrupt" at a record the map did not vouch for (a file
// changed since), after finishing the outputs with what was converted so far.
ConvertResult ConvertRecords(LogReader& log, const LogMap& map, const ConvertOptions& options,
                             TextSink& csv, TextSink* kml, std::string* terminal,
                             const ConvertProgress& progress = {});

// The files the options ask for: base + ".csv", then ".kml" and ".log".
std::vector<std::filesystem::path> OutputPaths(const std::filesystem::path& base,
                                               const ConvertOptions& options);

// Converts the log at `log_path` (empty when none was chosen) over `map`
// into the outputs. An output that is the log itself, under any name, is
// refused before anything is opened, and so is a file that holds no
// readable record (nothing is written for it). The outputs are staged beside their
// targets and put in place together once all are written, also when the log
// turns out corrupt; after a write failure no existing file is touched.
ConvertResult ConvertLog(const std::filesystem::path& log_path, const LogMap& map,
                         const std::filesystem::path& base, const ConvertOptions& options,
                         const ConvertProgress& progress = {});

// The same over the first `record_count` records, as CountLogRecords counted.
ConvertStatus ConvertLog(const std::filesystem::path& log_path, int32_t record_count,
                         const std::filesystem::path& base, const ConvertOptions& options,
                         const ConvertProgress& progress = {});

// Maps the log (hunting past damage when `salvage` is set) while converting
// it: one pass reads every record once.
ConvertResult ConvertLogFile(const std::filesystem::path& log_path,
                             const std::filesystem::path& base, const ConvertOptions& options,
                             bool salvage, const ConvertProgress& progress = {});

}  // namespace sky::trace
