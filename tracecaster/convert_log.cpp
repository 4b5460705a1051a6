/*
 * Converts a log into its CSV, KML and terminal text outputs. Convert refuses bad paths and opens
 * the log, ConvertInto stages one file per output, and ConvertWalk formats the records into them.
 * ConvertWalk does not know where its records come from: it gets a RecordWalk, which either
 * follows a map taken earlier (OverMap) or builds the map while reading (MappingAsItGoes). Staged
 * files are committed only after every sink is free of errors, so this order of steps must be
 * kept.
 */
#include "tracecaster/convert_log.h"

#include <cstring>
#include <optional>
#include <utility>

#include "base/file_io.h"
#include "flightlog/log_format.h"
#include "tracecaster/log_walk.h"

namespace sky::trace {

std::string ConvertStatusText(ConvertStatus status) {
    switch (status) {
        case ConvertStatus::finished:
            return "Finished";
        case ConvertStatus::no_file:
            return "No file";
        case ConvertStatus::invalid_file:
            return "Invalid file";
        case ConvertStatus::not_a_log:
            return "Not a log: no readable record";
        case ConvertStatus::corrupt:
            return "logfile corrupt";
        case ConvertStatus::write_failed:
            return "Cannot write the output files";
        case ConvertStatus::same_file:
            return "An output is the log itself";
    }
    // Reached only by a value outside the enum; the switch has no default, so a new status needs
    // its own case.
    return {};
}

namespace {

// A pass over the records: WalkRecords over a map taken before, or the map
// taken in the same pass. Fills result.map and result.records.
using RecordWalk =
    std::function<void(LogState& state, const RecordVisitor& visit, ConvertResult& result)>;

// Writes the header, lets the walk call the line function for each record, then adds the KML
// footer and flushes. The outputs are finished even if the walk ended at a corrupt record. The
// kml_sink and terminal pointers may be null.
ConvertResult ConvertWalk(const RecordWalk& walk, const ConvertOptions& options, TextSink& csv_sink,
                          TextSink* kml_sink, std::string* terminal) {
    const ColumnGroups& groups = options.groups;
    TextBuffer csv(csv_sink, csv_sink.BufferSize());
    std::optional<TextBuffer> kml;
    if (kml_sink != nullptr) kml.emplace(*kml_sink, kml_sink->BufferSize());

    // Counts the records dropped since the last line. With a rate_divisor of 4 a written line sets
    // it to 0, the next four records raise it to 4 and are dropped, and the fifth is written. No
    // uint8_t divisor exceeds 255, so the first record passes at any rate.
    uint8_t counter = 255;  // the first record always gives a line
    // The previous position starts anew with each conversion, so converting
    // the same log twice gives the same path.
    int32_t prev_lat = 0, prev_lon = 0;

    csv.Append(HeaderLine(groups));
    if (kml) kml->Append(kKmlHeader);

    LogState state;
    auto line = [&](int32_t i, const LogValues& v) {
        bool point = false;
        // A path point needs both coordinates nonzero and a change from the record just before.
        // The previous position is updated ahead of the rate check, so it follows dropped records
        // too.
        if (groups.gps) {
            point = kml && v.lat != 0 && v.lon != 0 && (v.lat != prev_lat || v.lon != prev_lon);
            prev_lat = v.lat;
            prev_lon = v.lon;
        }
        if (options.rate_divisor > counter) {
            ++counter;
            return;
        }
        csv.Commit(FormatLine(csv.Room(kMaxLineLength), v, i, groups));
        if (point) kml->Commit(FormatKmlPoint(kml->Room(kMaxKmlPointLength), v));
        counter = 0;
    };
    ConvertResult result;
    walk(state, line, result);

    if (kml) kml->Append(kKmlFooter);
    // Buffered text may fail to reach its sink as late as here, so the result counts only after
    // the flush. A failed write then replaces a corrupt status.
    const bool written = csv.Flush() && (!kml || kml->Flush());
    if (terminal != nullptr) *terminal = std::move(state.terminal);
    if (!written) result.status = ConvertStatus::write_failed;
    return result;
}

// The walk returned here holds references to log, map and progress, so all three must outlive its
// call.
RecordWalk OverMap(LogReader& log, const LogMap& map, const ConvertProgress& progress) {
    return [&log, &map, &progress](LogState& state, const RecordVisitor& visit,
                                   ConvertResult& result) {
        const WalkResult walk = WalkRecords(log, map, state, visit, progress);
        result.records = walk.records;
        if (walk.corrupt) result.status = ConvertStatus::corrupt;
        result.map = map;
    };
}

// Sets no status for damage: it is recorded in result.map, and callers must ask map.whole() even
// when the status is finished.
RecordWalk MappingAsItGoes(LogReader& log, bool salvage, const ConvertProgress& progress) {
    return [&log, salvage, &progress](LogState& state, const RecordVisitor& visit,
                                      ConvertResult& result) {
        result.records =
            MapAndWalkRecords(log, salvage, result.map, state, visit, progress).records;
    };
}

}  // namespace

ConvertResult ConvertRecords(LogReader& log, const LogMap& map, const ConvertOptions& options,
                             TextSink& csv, TextSink* kml, std::string* terminal,
                             const ConvertProgress& progress) {
    return ConvertWalk(OverMap(log, map, progress), options, csv, kml, terminal);
}

std::vector<std::filesystem::path> OutputPaths(const std::filesystem::path& base,
                                               const ConvertOptions& options) {
    std::vector<std::filesystem::path> paths;
    // The order matters: ConvertInto takes the first sink as CSV, the second as KML when that is
    // wanted, and the last as the terminal text.
    for (auto [wanted, suffix] : {std::pair{true, ".csv"}, std::pair{options.kml, ".kml"},
                                  std::pair{options.terminal, ".log"}}) {
        if (wanted) paths.emplace_back(base.native() + suffix);
    }
    return paths;
}

namespace {

ConvertResult Stopped(ConvertStatus status, std::string detail = {}) {
    ConvertResult result;
    result.status = status;
    result.detail = std::move(detail);
    return result;
}

std::string WriteError(const std::filesystem::path& path, int error) {
    return "Cannot write file \"" + path.string() + "\": " + std::strerror(error);
}

// Stages the outputs, converts the records `walk` reads into them and puts
// them in place when every one was written. A file without a single
// readable record is not a log: its staged outputs go unused.
ConvertResult ConvertInto(LogReader& log, const RecordWalk& walk, bool salvage,
                          const std::filesystem::path& base, const ConvertOptions& options) {
    const std::vector<std::filesystem::path> paths = OutputPaths(base, options);
    StagedFiles staged;
    std::vector<FileSink> sinks;
    sinks.reserve(paths.size());
    for (const std::filesystem::path& path : paths) {
        std::string error;
        std::FILE* file = staged.Stage(path.string(), &error);
        if (file == nullptr) return Stopped(ConvertStatus::write_failed, error);
        sinks.emplace_back(file);
    }
    FileSink& csv = sinks.front();
    FileSink* kml = options.kml ? &sinks[1] : nullptr;
    std::string terminal;
    ConvertResult result =
        ConvertWalk(walk, options, csv, kml, options.terminal ? &terminal : nullptr);
    // Can be asked only now when the map was built during the walk. Returning without Commit
    // leaves the targets as they were.
    if (HoldsNoRecord(log, result.map, salvage)) return Stopped(ConvertStatus::not_a_log);
    // The terminal text is complete only after the walk, so it is written in one piece here, ahead
    // of the error check that covers all sinks.
    if (options.terminal && result.status != ConvertStatus::write_failed) {
        sinks.back().Write(terminal.data(), terminal.size());
    }
    // sinks[k] and paths[k] belong to the same output, so the message names the target file. If
    // several failed, the last one is reported.
    for (size_t k = 0; k < sinks.size(); ++k) {
        if (sinks[k].error() != 0) {
            result.status = ConvertStatus::write_failed;
            result.detail = WriteError(paths[k], sinks[k].error());
        }
    }
    // After a failed write the staged files go with `staged`; nothing is replaced.
    if (result.status == ConvertStatus::write_failed) return result;
    // A corrupt log gets here too: its outputs are put in place and the status stays corrupt
    // unless the commit fails.
    if (!staged.Commit(&result.detail)) result.status = ConvertStatus::write_failed;
    return result;
}

// The whole run: refuses an output that is the log before opening anything,
// opens the log and converts it, mapping it in the same pass unless a map
// was taken before.
ConvertResult Convert(const std::filesystem::path& log_path, const LogMap* map, bool salvage,
                      const std::filesystem::path& base, const ConvertOptions& options,
                      const ConvertProgress& progress) {
    if (log_path.empty()) return Stopped(ConvertStatus::no_file);
    // With the log flight.csv and the base flight, the CSV output would be the log itself.
    for (const std::filesystem::path& output : OutputPaths(base, options)) {
        if (IsSameFile(log_path.string(), output.string())) {
            return Stopped(ConvertStatus::same_file, output.string());
        }
    }
    const std::unique_ptr<LogReader> log = OpenLog(log_path);
    if (log == nullptr) return Stopped(ConvertStatus::invalid_file);
    if (map == nullptr) {
        return ConvertInto(*log, MappingAsItGoes(*log, salvage, progress), salvage, base, options);
    }
    // Known before anything is staged.
    if (HoldsNoRecord(*log, *map, salvage)) return Stopped(ConvertStatus::not_a_log);
    return ConvertInto(*log, OverMap(*log, *map, progress), salvage, base, options);
}

}  // namespace

ConvertResult ConvertLog(const std::filesystem::path& log_path, const LogMap& map,
                         const std::filesystem::path& base, const ConvertOptions& options,
                         const ConvertProgress& progress) {
    // The map already settles which records are read, so salvage matters here only to the
    // HoldsNoRecord test.
    return Convert(log_path, &map, false, base, options, progress);
}

ConvertStatus ConvertLog(const std::filesystem::path& log_path, int32_t record_count,
                         const std::filesystem::path& base, const ConvertOptions& options,
                         const ConvertProgress& progress) {
    // The temporary map lives until the end of this full expression, which is long enough for the
    // walk that refers to it.
    return ConvertLog(log_path, FirstRecords(record_count), base, options, progress).status;
}

ConvertResult ConvertLogFile(const std::filesystem::path& log_path,
                             const std::filesystem::path& base, const ConvertOptions& options,
                             bool salvage, const ConvertProgress& progress) {
    return Convert(log_path, nullptr, salvage, base, options, progress);
}

}  // namespace sky::trace
