#pragma once
// The one pass over a log's records that every output of the converter
// shares: the decoder runs over the records a map names (or the records
// found while mapping), afresh after every gap, and each record is shown
// with the values its line reports (those decoded before its own bytes).

#include <cstdint>
#include <functional>

#include "flightlog/log_reader.h"
#include "tracecaster/log_map.h"
#include "tracecaster/log_state.h"

namespace sky::trace {

// Told the progress in percent after every record that carried bytes; the
// window lets pending events run there.
using ConvertProgress = std::function<void(int percent)>;

// Told every record, numbered on across gaps, with the values of its line.
using RecordVisitor = std::function<void(int32_t record, const LogValues& values)>;

struct WalkResult {
    int32_t records = 0;   // records shown to the visitor
    bool corrupt = false;  // stopped at a record the map did not vouch for
};

// Reads the records `map` names from `log` into `state`. Stops at a record
// the map did not vouch for (a file changed since it was mapped).
WalkResult WalkRecords(LogReader& log, const LogMap& map, LogState& state,
                       const RecordVisitor& visit, const ConvertProgress& progress = {});

// Maps the log (past damage when `salvage` is set) into `map` and reads its
// records into `state` in the same pass, so each record is read once. The
// progress counts the bytes passed.
WalkResult MapAndWalkRecords(LogReader& log, bool salvage, LogMap& map, LogState& state,
                             const RecordVisitor& visit, const ConvertProgress& progress = {});

}  // namespace sky::trace
