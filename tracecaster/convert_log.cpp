#include "tracecaster/convert_log.h"

#include <optional>

#include "flightlog/log_format.h"
#include "tracecaster/log_state.h"

namespace sky::trace {

std::string ConvertStatusText(ConvertStatus status) {
    switch (status) {
        case ConvertStatus::finished:
            return "Finished";
        case ConvertStatus::no_file:
            return "No file";
        case ConvertStatus::invalid_file:
            return "Invalid file";
        case ConvertStatus::corrupt:
            return "logfile corrupt";
        case ConvertStatus::write_failed:
            return "Cannot write the output files";
    }
    return {};
}

ConvertStatus ConvertRecords(LogReader& log, int32_t record_count, const ConvertOptions& options,
                             TextSink& csv_sink, TextSink* kml_sink, std::string* terminal,
                             const ConvertProgress& progress) {
    const ColumnGroups& groups = options.groups;
    TextBuffer csv(csv_sink, csv_sink.BufferSize());
    std::optional<TextBuffer> kml;
    if (kml_sink != nullptr) kml.emplace(*kml_sink, kml_sink->BufferSize());

    LogState state;
    LogDecoder decoder(state);
    uint8_t counter = 255;  // the first record always gives a line
    // The previous position starts anew with each conversion, so converting
    // the same log twice gives the same path.
    int32_t prev_lat = 0, prev_lon = 0;

    csv.Append(HeaderLine(groups));
    if (kml) kml->Append(kKmlHeader);

    ConvertStatus status = ConvertStatus::finished;
    log.Rewind();
    for (int32_t i = 0; i < record_count; ++i) {
        LogRecordHeader header;
        if (!log.ReadHeader(header) || !header.HasMarker()) {
            status = ConvertStatus::corrupt;
            break;
        }
        const LogValues& v = state.values;
        bool point = false;
        if (groups.gps) {
            point = kml && v.lat != 0 && v.lon != 0 && (v.lat != prev_lat || v.lon != prev_lon);
            prev_lat = v.lat;
            prev_lon = v.lon;
        }
        if (options.rate_divisor > counter) {
            ++counter;
        } else {
            csv.Commit(FormatLine(csv.Room(kMaxLineLength), v, i, groups));
            if (point) kml->Commit(FormatKmlPoint(kml->Room(kMaxKmlPointLength), v));
            counter = 0;
        }
        if (header.length != 0) {
            const uint8_t* bytes = header.TotalSize() <= kConverterMaxRecordSize
                                       ? log.ViewPayload(header.length)
                                       : nullptr;
            if (bytes == nullptr) {
                status = ConvertStatus::corrupt;
                break;
            }
            decoder.Feed({bytes, header.length});
            if (progress) {
                progress(static_cast<int>(int64_t{i} * 100 / (int64_t{record_count} + 1)));
            }
        }
    }

    if (kml) kml->Append(kKmlFooter);
    bool written = csv.Flush() && (!kml || kml->Flush());
    if (terminal != nullptr) *terminal = std::move(state.terminal);
    return written ? status : ConvertStatus::write_failed;
}

namespace {

bool SaveText(const std::filesystem::path& path, const std::string& text) {
    FileSink file;
    return file.Create(path) && file.Write(text.data(), text.size()) && file.Close();
}

std::filesystem::path WithSuffix(const std::filesystem::path& base, const char* suffix) {
    return std::filesystem::path(base.native() + suffix);
}

}  // namespace

ConvertStatus ConvertLog(const std::filesystem::path& log_path, int32_t record_count,
                         const std::filesystem::path& base, const ConvertOptions& options,
                         const ConvertProgress& progress) {
    if (log_path.empty()) return ConvertStatus::no_file;
    LogReader log;
    if (!log.Open(log_path) || log.size() < kLogHeaderSize) return ConvertStatus::invalid_file;

    FileSink csv, kml;
    if (!csv.Create(WithSuffix(base, ".csv"))) return ConvertStatus::write_failed;
    if (options.kml && !kml.Create(WithSuffix(base, ".kml"))) return ConvertStatus::write_failed;
    std::string terminal;
    ConvertStatus status =
        ConvertRecords(log, record_count, options, csv, options.kml ? &kml : nullptr,
                       options.terminal ? &terminal : nullptr, progress);
    bool closed = csv.Close() && kml.Close();
    // The terminal text read so far is kept even when the log turned out corrupt.
    if (options.terminal && status != ConvertStatus::write_failed) {
        closed = SaveText(WithSuffix(base, ".log"), terminal) && closed;
    }
    return closed ? status : ConvertStatus::write_failed;
}

}  // namespace sky::trace
