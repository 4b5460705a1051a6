#include "tracecaster/convert_log.h"

#include <gtest/gtest.h>

#include <cstring>

#include "flightlog/log_reader.h"
#include "link/capture_port.h"
#include "tests/flightlog/temp_folder.h"

namespace sky::trace {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::AppendRecord;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

std::filesystem::path Fixture(const std::string& name) {
    return std::filesystem::path(TEST_FIXTURES) / name;
}

std::string Text(const std::filesystem::path& path) {
    Bytes b = ReadFile(path);
    return {b.begin(), b.end()};
}

ConvertOptions Everything() {
    ConvertOptions o;
    o.groups = {true, true, true, true, true, true, true, true};
    o.kml = true;
    o.terminal = true;
    return o;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    EXPECT_EQ(at, text.size()) << "every line ends in CR LF";
    return lines;
}

// A log of `n` records; payloads[i] (when given) fills record i.
std::filesystem::path MakeLog(const TempFolder& dir, int n, std::vector<Bytes> payloads = {}) {
    Bytes log;
    payloads.resize(n);
    for (const Bytes& p : payloads) AppendRecord(log, p);
    WriteFile(dir / "t.qlog", log);
    return dir / "t.qlog";
}

std::string Convert(const std::filesystem::path& log, const ConvertOptions& options,
                    std::string* kml = nullptr, ConvertStatus* status = nullptr) {
    LogReader reader;
    EXPECT_TRUE(reader.Open(log));
    StringSink csv, kml_out;
    ConvertResult r = ConvertRecords(reader, MapLog(reader, false), options, csv,
                                     kml != nullptr ? &kml_out : nullptr, nullptr);
    if (kml != nullptr) *kml = kml_out.text;
    if (status != nullptr) *status = r.status;
    return csv.text;
}

TEST(ConvertLog, FixtureWithEveryGroupKmlAndTerminal) {
    TempFolder dir;
    auto log = Fixture("flight.qlog");
    auto count = CountLogRecords(log, kConverterMaxRecordSize);
    ASSERT_EQ(count, 9);
    int last_percent = -1;
    auto status = ConvertLog(log, *count, dir / "flight.qlog", Everything(),
                             [&](int percent) { last_percent = percent; });
    EXPECT_EQ(status, ConvertStatus::finished);
    EXPECT_EQ(ConvertStatusText(status), "Finished");
    EXPECT_EQ(Text(dir / "flight.qlog.csv"), Text(Fixture("flight.all.csv")));
    EXPECT_EQ(Text(dir / "flight.qlog.kml"), Text(Fixture("flight.kml")));
    EXPECT_EQ(Text(dir / "flight.qlog.log"), Text(Fixture("flight.log")));
    EXPECT_EQ(last_percent, 8 * 100 / 10);
}

TEST(ConvertLog, AttitudeOnlyByDefault) {
    TempFolder dir;
    auto lines = Lines(Convert(MakeLog(dir, 4), ConvertOptions{}));
    EXPECT_EQ(lines, (std::vector<std::string>{"time_sec;roll;pitch;yaw;", "0;0;0;0;", "0.1;0;0;0;",
                                               "0.2;0;0;0;"}));
}

TEST(ConvertLog, OneRecordGivesOnlyTheHeader) {
    TempFolder dir;
    EXPECT_EQ(Convert(MakeLog(dir, 1), ConvertOptions{}), "time_sec;roll;pitch;yaw;\r\n");
}

TEST(ConvertLog, RateDivisorsPickEveryNthRecord) {
    TempFolder dir;
    auto log = MakeLog(dir, 201);  // 200 counted records
    const std::pair<size_t, const char*> second_line[] = {
        {1, "0.1;0;0;0;"}, {2, "0.2;0;0;0;"}, {5, "0.5;0;0;0;"},  {10, "1;0;0;0;"},
        {20, "2;0;0;0;"},  {50, "5;0;0;0;"},  {100, "10;0;0;0;"},
    };
    ASSERT_EQ(std::size(second_line), kOutputRateItems.size());
    for (size_t r = 0; r < kOutputRateItems.size(); ++r) {
        ConvertOptions o;
        o.rate_divisor = kOutputRateItems[r].divisor;
        auto lines = Lines(Convert(log, o));
        auto [step, line] = second_line[r];
        ASSERT_EQ(lines.size(), 1 + (200 + step - 1) / step) << kOutputRateItems[r].text;
        EXPECT_EQ(lines[1], "0;0;0;0;");
        EXPECT_EQ(lines[2], line);
    }
    ConvertOptions one;
    one.rate_divisor = 9;
    auto lines = Lines(Convert(MakeLog(dir, 26), one));  // 25 counted records
    EXPECT_EQ(lines, (std::vector<std::string>{"time_sec;roll;pitch;yaw;", "0;0;0;0;", "1;0;0;0;",
                                               "2;0;0;0;"}));
}

Bytes Gps(int32_t lat, int32_t lon, int16_t alt) {
    Bytes p = {3, 8, 10};
    for (int32_t v : {lat, lon}) {
        for (int s = 24; s >= 0; s -= 8) p.push_back(static_cast<uint8_t>(v >> s));
    }
    p.push_back(static_cast<uint8_t>(alt >> 8));
    p.push_back(static_cast<uint8_t>(alt));
    return EncodeFrame(34, p);
}

TEST(ConvertLog, KmlPointsOnlyForNewNonZeroPositionsOfWrittenLines) {
    TempFolder dir;
    ConvertOptions o;
    o.groups.gps = true;
    o.kml = true;
    std::string kml;
    Convert(MakeLog(dir, 5), o, &kml);
    EXPECT_EQ(kml, std::string(kKmlHeader) + std::string(kKmlFooter));

    // Records 1 and 2 move the vehicle, 3 only climbs, 4 sets a zero latitude.
    auto log = MakeLog(dir, 7,
                       {{},
                        Gps(10000000, 20000000, 5),
                        Gps(10000010, 20000000, 7),
                        Gps(10000010, 20000000, 8),
                        Gps(0, 20000000, 8),
                        {},
                        {}});
    Convert(log, o, &kml);
    EXPECT_EQ(kml, std::string(kKmlHeader) + "2,1,5\n2,1.000001,7\n" + std::string(kKmlFooter));

    o.rate_divisor = 1;  // lines 0, 2, 4: the move seen by the dropped line 3 is missed
    Convert(log, o, &kml);
    EXPECT_EQ(kml, std::string(kKmlHeader) + "2,1,5\n" + std::string(kKmlFooter));

    o.groups.gps = false;  // no GPS columns: no points at all
    o.rate_divisor = 0;
    Convert(log, o, &kml);
    EXPECT_EQ(kml, std::string(kKmlHeader) + std::string(kKmlFooter));
}

TEST(ConvertLog, WordsAndHalvedChannels) {
    TempFolder dir;
    ConvertOptions o;
    o.groups = {false, true, false, true, true};
    Bytes nav = EncodeFrame(33, {0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0});
    Bytes rc = EncodeFrame(30, {0x0B, 0xB9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Bytes nofix = EncodeFrame(34, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    auto lines = Lines(Convert(MakeLog(dir, 3, {nav}), o));
    EXPECT_EQ(lines[1], "0;0;0;0;0;0;0;0;0;MAN;0;0;0;0;NoGPS;0;0;0;0;0;");
    EXPECT_EQ(lines[2], "0.1;0;0;0;0;0;0;0;0;???;0;0;0;0;NoGPS;0;0;0;0;0;");
    lines = Lines(Convert(MakeLog(dir, 4, {rc, nofix}), o));
    EXPECT_EQ(lines[2], "0.1;1500;0;0;0;0;0;0;0;MAN;0;0;0;0;NoGPS;0;0;0;0;0;");
    EXPECT_EQ(lines[3], "0.2;1500;0;0;0;0;0;0;0;MAN;0;0;0;0;No;0;0;0;0;0;");
}

TEST(ConvertLog, DebugCountBeyondTheFrameUsesOnlyValuesPresent) {
    TempFolder dir;
    ConvertOptions o;
    o.groups = {false, false, false, false, false, false, false, true};
    // Count 200 with two floats and two stray bytes; then count 9 with nine.
    Bytes two = {200, 0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0, 1, 2};
    Bytes nine = {9};
    for (int i = 1; i <= 9; ++i) {
        float f = static_cast<float>(i);
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        nine.insert(nine.end(), b, b + 4);
    }
    auto lines = Lines(Convert(
        MakeLog(dir, 4, {EncodeFrame(50, two), EncodeFrame(50, nine), EncodeFrame(50, {})}), o));
    EXPECT_EQ(lines[2], "0.1;1;-2;0;0;0;0;0;0;");
    EXPECT_EQ(lines[3], "0.2;1;2;3;4;5;6;7;8;");
}

TEST(ConvertLog, ShortFramesChangeNothing) {
    TempFolder dir;
    auto lines =
        Lines(Convert(MakeLog(dir, 3, {EncodeFrame(32, {0, 10, 0, 20, 0})}), ConvertOptions{}));
    EXPECT_EQ(lines[2], "0.1;0;0;0;");
}

TEST(ConvertLog, FailuresNameTheirCause) {
    TempFolder dir;
    EXPECT_EQ(ConvertLog({}, 0, dir / "x", ConvertOptions{}), ConvertStatus::no_file);
    EXPECT_EQ(ConvertLog(dir / "missing.qlog", 0, dir / "x", ConvertOptions{}),
              ConvertStatus::invalid_file);
    WriteFile(dir / "short.qlog", {0x55, 0});
    EXPECT_EQ(ConvertLog(dir / "short.qlog", 0, dir / "x", ConvertOptions{}),
              ConvertStatus::invalid_file);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.csv"));
    EXPECT_EQ(ConvertLog(Fixture("flight.qlog"), 9, dir / "no" / "x", ConvertOptions{}),
              ConvertStatus::write_failed);
    EXPECT_EQ(ConvertStatusText(ConvertStatus::no_file), "No file");
    EXPECT_EQ(ConvertStatusText(ConvertStatus::invalid_file), "Invalid file");
    EXPECT_EQ(ConvertStatusText(ConvertStatus::corrupt), "logfile corrupt");
}

TEST(ConvertLog, FileChangedAfterCountingIsCorruptAndKeepsWhatWasConverted) {
    TempFolder dir;
    auto log = MakeLog(dir, 6, {{}, EncodeFrame(55, {'h', 'i'})});
    auto count = CountLogRecords(log, kConverterMaxRecordSize);
    ASSERT_EQ(count, 5);
    Bytes bytes = ReadFile(log);
    bytes[3 + 3 + 6] = 0x54;  // the marker of record 2
    WriteFile(log, bytes);
    ConvertOptions o = Everything();
    EXPECT_EQ(ConvertLog(log, *count, dir / "out", o), ConvertStatus::corrupt);
    EXPECT_EQ(Lines(Text(dir / "out.csv")).size(), 3u);
    std::string kml = Text(dir / "out.kml");
    EXPECT_EQ(kml.substr(kml.size() - kKmlFooter.size()), kKmlFooter);
    EXPECT_EQ(Text(dir / "out.log"), "hi");

    WriteFile(log, Bytes(bytes.begin(), bytes.begin() + 7));  // cut inside record 1
    EXPECT_EQ(ConvertLog(log, *count, dir / "out", o), ConvertStatus::corrupt);
    EXPECT_EQ(Lines(Text(dir / "out.csv")).size(), 3u);
}

TEST(ConvertLog, OversizedRecordEndsTheConvertedPart) {
    TempFolder dir;
    auto log = MakeLog(dir, 5, {{}, {}, Bytes(998, 0)});
    EXPECT_EQ(Lines(Convert(log, ConvertOptions{})).size(), 1u + 2);
}

}  // namespace
}  // namespace sky::trace
