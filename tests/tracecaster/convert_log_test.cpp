/*
 * Tests log conversion at three depths: ConvertRecords writing to string sinks, ConvertLog working
 * from a record count taken beforehand, and ConvertLogFile, which maps the readable parts itself
 * and returns a ConvertResult that ReportLines turns into text. Small logs are built in a
 * temporary folder, converted, and compared with literal lines or fixture files. Two rules explain
 * many of the expected values: a CSV line shows the state left by the records before it, and the
 * last record of an undamaged log gets no line of its own. So a frame placed in record i first
 * shows on the line of record i + 1, and n records give n - 1 lines. The later tests cover refused
 * outputs, failed writes, damage, salvage and report wording.
 */
#include "tracecaster/convert_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "flightlog/log_reader.h"
#include "link/capture_port.h"
#include "tests/support/file_size_limit.h"
#include "tests/tracecaster/test_files.h"
#include "tracecaster/convert_report.h"

namespace sky::trace {
namespace {

using Bytes = std::vector<uint8_t>;
using test_files::AttitudeLog;
using test_files::kAttitudeRecordSize;
using testing::AppendRecord;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

std::filesystem::path Fixture(const std::string& name) {
    return std::filesystem::path(TEST_FIXTURES) / name;
}

using test_files::Names;
using test_files::Text;

// The group flags are set by position, so their order has to match the members of the groups
// struct. A group added to the end of that struct would take its default here instead of being
// switched on.
ConvertOptions Everything() {
    ConvertOptions o;
    o.groups = {true, true, true, true, true, true, true, true};
    o.kml = true;
    o.terminal = true;
    return o;
}

// Splits CSV text at CR LF and drops the terminators. Text after the last CR LF is not returned.
// It leaves `at` short of the end, which fails the check below, so a bare LF or an unfinished last
// line is caught in each test that uses this helper.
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
    // Pads the list with empty payloads up to n, so a test names just the records it cares about.
    // Payloads beyond n would be cut off. The file name is fixed, so a second call in the same
    // folder replaces the earlier log.
    payloads.resize(n);
    for (const Bytes& p : payloads) AppendRecord(log, p);
    WriteFile(dir / "t.qlog", log);
    return dir / "t.qlog";
}

// Runs the conversion in memory, so no output file is involved. The KML sink is passed on only
// when the caller asks for the text; setting options.kml alone gives the converter nowhere to put
// points. The terminal sink is null in this helper. EXPECT is used rather than ASSERT because a
// fatal assertion cannot be used in a function that returns a value.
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
    // This has to be fatal, because *count is dereferenced just below.
    ASSERT_EQ(count, 9);
    int last_percent = -1;
    auto status = ConvertLog(log, *count, dir / "flight.qlog", Everything(),
                             [&](int percent) { last_percent = percent; });
    EXPECT_EQ(status, ConvertStatus::finished);
    EXPECT_EQ(ConvertStatusText(status), "Finished");
    EXPECT_EQ(Text(dir / "flight.qlog.csv"), Text(Fixture("flight.all.csv")));
    EXPECT_EQ(Text(dir / "flight.qlog.kml"), Text(Fixture("flight.kml")));
    EXPECT_EQ(Text(dir / "flight.qlog.log"), Text(Fixture("flight.log")));
    // The integer sum is 800 / 10 = 80, so the last progress call for nine counted records stays
    // below 100. Completion has to be taken from the returned status, not from the percentage.
    EXPECT_EQ(last_percent, 8 * 100 / 10);
}

TEST(ConvertLog, AttitudeOnlyByDefault) {
    TempFolder dir;
    // Four records give three lines, 0.1 s apart, because the last record gets no line.
    auto lines = Lines(Convert(MakeLog(dir, 4), ConvertOptions{}));
    EXPECT_EQ(lines, (std::vector<std::string>{"time_sec;roll;pitch;yaw;", "0;0;0;0;", "0.1;0;0;0;",
                                               "0.2;0;0;0;"}));
}

TEST(ConvertLog, OneRecordGivesOnlyTheHeader) {
    TempFolder dir;
    EXPECT_EQ(Convert(MakeLog(dir, 1), ConvertOptions{}), "time_sec;roll;pitch;yaw;\r\n");
}

// Converts 200 counted records at each rate in the list. The time on the second data line reveals
// the step: "0.5" means five records from one line to the next. The table has to follow the order
// of kOutputRateItems, and the size check before the loop guards the indexing.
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
        // The header plus 200 / step rounded up, since record 0 always gets a line. Step 50 gives
        // 1 + 249 / 50 = 5 lines, and step 100 gives 1 + 299 / 100 = 3.
        ASSERT_EQ(lines.size(), 1 + (200 + step - 1) / step) << kOutputRateItems[r].text;
        EXPECT_EQ(lines[1], "0;0;0;0;");
        EXPECT_EQ(lines[2], line);
    }
    ConvertOptions one;
    // The divisor is the number of records dropped between two lines, so 9 means every tenth
    // record. Of the 25 counted records, numbers 0, 10 and 20 are written, at 0, 1 and 2 seconds.
    one.rate_divisor = 9;
    auto lines = Lines(Convert(MakeLog(dir, 26), one));  // 25 counted records
    EXPECT_EQ(lines, (std::vector<std::string>{"time_sec;roll;pitch;yaw;", "0;0;0;0;", "1;0;0;0;",
                                               "2;0;0;0;"}));
}

// Builds a frame 34 with a 13-byte payload: three leading bytes, then latitude, longitude and
// altitude, high byte first. Positions are in units of 1e-7 degree, so 10000000 comes out as 1 and
// 10000010 as 1.000001.
Bytes Gps(int32_t lat, int32_t lon, int16_t alt) {
    Bytes p = {3, 8, 10};
    for (int32_t v : {lat, lon}) {
        for (int s = 24; s >= 0; s -= 8) p.push_back(static_cast<uint8_t>(v >> s));
    }
    p.push_back(static_cast<uint8_t>(alt >> 8));
    p.push_back(static_cast<uint8_t>(alt));
    return EncodeFrame(34, p);
}

// Points are written as longitude, latitude, altitude, which is why latitude 1 and longitude 2
// appear as "2,1,5". A log without positions still gives a complete document, header and footer
// with nothing between.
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
    // Back to a line per record, so that the missing GPS group is the sole difference from the run
    // that gave two points.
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

// The count byte of frame 50 is not taken at its word. With count 200 the two complete floats, 1
// and -2, are used, the two stray bytes are ignored and the other columns stay 0. With nine floats
// the first eight fill the columns and the ninth is dropped. The empty frame in record 2 has no
// later line to show on, so it just has to be survived.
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
        // Copies the float in the byte order of the machine. That matches the low-byte-first
        // values written by hand in `two` when the test runs on a little-endian machine.
        std::memcpy(b, &f, 4);
        nine.insert(nine.end(), b, b + 4);
    }
    auto lines = Lines(Convert(
        MakeLog(dir, 4, {EncodeFrame(50, two), EncodeFrame(50, nine), EncodeFrame(50, {})}), o));
    EXPECT_EQ(lines[2], "0.1;1;-2;0;0;0;0;0;0;");
    EXPECT_EQ(lines[3], "0.2;1;2;3;4;5;6;7;8;");
}

// The first four payload bytes hold two complete values, 10 and 20, yet the line after them still
// shows zeros. A frame that is too short is dropped whole, not applied in part.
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
    // Offset 12: record 0 is three bytes without a payload, and record 1 is three bytes plus a
    // six-byte frame. The count of 5 taken earlier is now out of date, and running out of readable
    // records before reaching it makes the status corrupt. Records 0 and 1 remain as two lines
    // after the header, the terminal text of record 1 is kept, and the KML still ends with its
    // footer.
    bytes[3 + 3 + 6] = 0x54;  // the marker of record 2
    WriteFile(log, bytes);
    ConvertOptions o = Everything();
    EXPECT_EQ(ConvertLog(log, *count, dir / "out", o), ConvertStatus::corrupt);
    EXPECT_EQ(Lines(Text(dir / "out.csv")).size(), 3u);
    std::string kml = Text(dir / "out.kml");
    EXPECT_EQ(kml.substr(kml.size() - kKmlFooter.size()), kKmlFooter);
    EXPECT_EQ(Text(dir / "out.log"), "hi");

    // Seven bytes hold record 0, the three leading bytes of record 1 and a single byte of its
    // payload.
    WriteFile(log, Bytes(bytes.begin(), bytes.begin() + 7));  // cut inside record 1
    EXPECT_EQ(ConvertLog(log, *count, dir / "out", o), ConvertStatus::corrupt);
    EXPECT_EQ(Lines(Text(dir / "out.csv")).size(), 3u);
}

// Record 2 is too large for the converter, so reading ends there. Records 0 and 1 give the two
// lines, and the good records behind it are not reached.
TEST(ConvertLog, OversizedRecordEndsTheConvertedPart) {
    TempFolder dir;
    auto log = MakeLog(dir, 5, {{}, {}, Bytes(998, 0)});
    EXPECT_EQ(Lines(Convert(log, ConvertOptions{})).size(), 1u + 2);
}

// Writing an output over its own input would destroy the log, so the converter has to compare the
// files themselves and not the spelling of their paths. Both entry points and both salvage
// settings must refuse, leaving the log bytes and the folder listing as they were.
TEST(ConvertLog, AnOutputThatIsTheLogIsRefusedUnderAnyName) {
    struct Case {
        const char* name;
        const char* log;     // the log's name in the folder
        const char* output;  // another name for the log, made before converting
        const char* base;    // relative to the folder
        ConvertOptions options;
    };
    ConvertOptions terminal, kml;
    terminal.terminal = true;
    kml.kml = true;
    const Case cases[] = {
        {"terminal text over a log named .log", "flight.log", nullptr, "flight", terminal},
        {"csv over a log named .csv, through ./", "x.csv", nullptr, "./x", {}},
        {"csv over a hard link to the log", "a.qlog", "b.csv", "b", {}},
        {"kml over a symbolic link to the log", "a.qlog", "c.kml", "sub/../c", kml},
    };
    const Bytes original = ReadFile(Fixture("flight.qlog"));
    for (const Case& c : cases) {
        TempFolder dir;
        // The path "sub/../c" resolves only if sub exists.
        std::filesystem::create_directory(dir / "sub");
        WriteFile(dir / c.log, original);
        // The KML flag also picks the kind of link: the one KML case uses a symbolic link and the
        // CSV case a hard link. Cases without an extra name need neither, as their output name is
        // already that of the log.
        if (c.output != nullptr && c.options.kml) {
            std::filesystem::create_symlink(dir / c.log, dir / c.output);
        } else if (c.output != nullptr) {
            std::filesystem::create_hard_link(dir / c.log, dir / c.output);
        }
        const std::vector<std::string> before = Names(dir);
        const std::filesystem::path base = dir.path() / c.base;
        for (bool salvage : {false, true}) {
            ConvertResult r = ConvertLogFile(dir / c.log, base, c.options, salvage);
            EXPECT_EQ(r.status, ConvertStatus::same_file) << c.name;
            EXPECT_NE(r.detail.find(base.filename().string()), std::string::npos) << r.detail;
            EXPECT_EQ(ReportLines(r).front().rfind("Refused: the output \"", 0), 0u) << c.name;
        }
        auto count = CountLogRecords(dir / c.log, kConverterMaxRecordSize);
        EXPECT_EQ(ConvertLog(dir / c.log, *count, base, c.options), ConvertStatus::same_file)
            << c.name;
        EXPECT_EQ(ReadFile(dir / c.log), original) << c.name;
        // In the .log and .kml cases the CSV name is free, so writing outputs one after another
        // would leave a stray flight.csv or c.csv here.
        EXPECT_EQ(Names(dir), before) << c.name;
    }
}

// The outputs succeed or fail together. The blocked name is the second or third output, so a
// converter that replaced b.csv first would be caught by its "OLD" content.
TEST(ConvertLog, AnOutputThatCannotBeWrittenLeavesEveryFileAsItWas) {
    struct Case {
        const char* name;
        ConvertOptions options;
        const char* folder;  // an output's name taken by a folder
    };
    ConvertOptions kml, terminal;
    kml.kml = true;
    terminal.kml = terminal.terminal = true;
    const Case cases[] = {
        {"kml output is a folder", kml, "b.kml"},
        {"terminal output is a folder", terminal, "b.log"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        WriteFile(dir / "b.csv", {'O', 'L', 'D', '\n'});
        // Creates an ordinary b.kml unless that name is about to become the folder, since a folder
        // cannot be made where a file already stands.
        if (!c.options.kml || std::string(c.folder) != "b.kml") {
            WriteFile(dir / "b.kml", {'K'});
        }
        std::filesystem::create_directory(dir / c.folder);
        const std::vector<std::string> before = Names(dir);
        ConvertResult r = ConvertLogFile(Fixture("flight.qlog"), dir / "b", c.options, false);
        EXPECT_EQ(r.status, ConvertStatus::write_failed) << c.name;
        EXPECT_EQ(ReportLines(r),
                  (std::vector<std::string>{
                      "Cannot write the output files; no file was changed",
                      "Cannot write file \"" + (dir / c.folder).string() + "\": it is a folder"}))
            << c.name;
        EXPECT_EQ(Text(dir / "b.csv"), "OLD\n") << c.name;
        EXPECT_EQ(Names(dir), before) << c.name;  // no temporary file left behind
    }
}

// The 3999 lines take at least ten bytes each, far above the 16 KiB limit, so the write fails
// after it has begun. The old b.csv must survive and no partial file may remain. The input is
// written before the limit applies, because it is 60000 bytes itself.
TEST(ConvertLog, AWriteThatFailsPartWayLeavesTheOldOutputs) {
    TempFolder dir;
    WriteFile(dir / "big.qlog", AttitudeLog(4000));
    WriteFile(dir / "b.csv", {'O', 'L', 'D', '\n'});
    const std::vector<std::string> before = Names(dir);
    ConvertResult r;
    {
        test::FileSizeLimit limit(16 * 1024);  // like a disk that fills up
        r = ConvertLogFile(dir / "big.qlog", dir / "b", ConvertOptions{}, false);
    }
    EXPECT_EQ(r.status, ConvertStatus::write_failed);
    EXPECT_EQ(r.detail,
              "Cannot write file \"" + (dir / "b.csv").string() + "\": " + std::strerror(EFBIG));
    EXPECT_EQ(Text(dir / "b.csv"), "OLD\n");
    EXPECT_EQ(Names(dir), before);
}

// The roll column of every line after the header.
std::vector<std::string> Rolls(const std::string& csv) {
    std::vector<std::string> rolls;
    std::vector<std::string> lines = Lines(csv);
    for (size_t i = 1; i < lines.size(); ++i) {
        // Takes the text between the first and second semicolon: "0.2;0.1;0;0;" gives "0.1". This
        // is the roll as long as attitude is the first group written.
        size_t a = lines[i].find(';') + 1;
        rolls.push_back(lines[i].substr(a, lines[i].find(';', a) - a));
    }
    return rolls;
}

// Damage is not a failure status here: the result is finished, and the map records where reading
// stopped. Records take 15 bytes, so record 4 starts at byte 60, and 180 - 60 = 120 bytes follow.
// All four records before the damage get a line.
TEST(ConvertLog, DamageStopsTheConversionAndIsReported) {
    TempFolder dir;
    Bytes log = AttitudeLog(12);
    log[4 * kAttitudeRecordSize] ^= 0x01;
    WriteFile(dir / "d.qlog", log);
    ConvertResult r = ConvertLogFile(dir / "d.qlog", dir / "d", ConvertOptions{}, false);
    EXPECT_EQ(r.status, ConvertStatus::finished);
    EXPECT_EQ(r.records, 4);
    EXPECT_FALSE(r.map.whole());
    EXPECT_EQ(Rolls(Text(dir / "d.csv")), (std::vector<std::string>{"0", "0", "0.1", "0.2"}));
    EXPECT_EQ(ReportLines(r), (std::vector<std::string>{"Damaged log: 4 records converted",
                                                        "readable part ends at byte 60; 120 "
                                                        "bytes follow"}));
}

// Of 12 records one is lost and the last gets no line, which leaves 10. Times count converted
// records, not places in the file: record 5 gets 0.4, the time record 4 would have had, so later
// lines run 0.1 s early for each lost record.
TEST(ConvertLog, SalvageGoesOnAfterTheDamageAndNumbersTheRecordsOn) {
    TempFolder dir;
    Bytes log = AttitudeLog(12);
    log[4 * kAttitudeRecordSize] ^= 0x01;  // record 4 is lost
    WriteFile(dir / "d.qlog", log);
    ConvertResult r = ConvertLogFile(dir / "d.qlog", dir / "d", ConvertOptions{}, true);
    EXPECT_EQ(r.status, ConvertStatus::finished);
    EXPECT_EQ(r.records, 10);
    std::vector<std::string> lines = Lines(Text(dir / "d.csv"));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[5], "0.4;0.3;0;0;");  // record 5, after the state of record 3
    EXPECT_EQ(lines[6], "0.5;0.5;0;0;");
    EXPECT_EQ(Rolls(Text(dir / "d.csv")),
              (std::vector<std::string>{"0", "0", "0.1", "0.2", "0.3", "0.5", "0.6", "0.7", "0.8",
                                        "0.9"}));
    EXPECT_EQ(ReportLines(r),
              (std::vector<std::string>{"Damaged log: 10 records converted around 1 damaged part",
                                        "damaged part at byte 60: 15 bytes skipped"}));
}

// The decoder must forget a half-read frame when it crosses a gap. If the two halves were joined,
// the line of record 6 would show a roll of 77.7; instead it stays at 0.2, the value from record
// 2, until record 6 is applied. Ten records less the damaged one and the last give 8 lines.
TEST(ConvertLog, AFrameCutByAGapIsNotCompletedByTheBytesAfterIt) {
    // Record 3 ends with the first half of a frame reporting roll 777;
    // record 4 is damaged; record 5 starts with the second half.
    const Bytes cut = test_files::AttitudeFrame(777);
    Bytes log;
    for (int k = 0; k < 3; ++k) AppendRecord(log, test_files::AttitudeFrame(k));
    AppendRecord(log, Bytes(cut.begin(), cut.begin() + 5));
    const size_t damaged = log.size();
    AppendRecord(log, test_files::AttitudeFrame(4));
    log[damaged] = 0;
    AppendRecord(log, Bytes(cut.begin() + 5, cut.end()));
    for (int k = 6; k < 10; ++k) AppendRecord(log, test_files::AttitudeFrame(k));

    TempFolder dir;
    WriteFile(dir / "cut.qlog", log);
    ConvertResult r = ConvertLogFile(dir / "cut.qlog", dir / "cut", ConvertOptions{}, true);
    EXPECT_EQ(r.records, 8);
    ASSERT_EQ(r.map.gaps.size(), 1u);
    EXPECT_EQ(r.map.gaps[0].offset, damaged);
    EXPECT_EQ(Rolls(Text(dir / "cut.csv")),
              (std::vector<std::string>{"0", "0", "0.1", "0.2", "0.2", "0.2", "0.6", "0.7"}));
}

// Feeds hand-made results to ReportLines, without a log, to pin the wording and the choice between
// singular and plural.
TEST(ConvertLog, ReportsSayWhatHappened) {
    auto result = [](ConvertStatus status, int32_t records, LogMap map, std::string detail = {}) {
        ConvertResult r;
        r.status = status;
        r.records = records;
        r.map = std::move(map);
        r.detail = std::move(detail);
        return r;
    };
    LogMap whole = FirstRecords(9);
    LogMap stopped = whole;
    stopped.damaged = true;
    stopped.file_size = 1000;
    stopped.readable_end = 999;
    // Keeps readable_end and file_size from `stopped`, so the absence of a closing "readable part
    // ends" line depends on the damaged flag alone. The next map sets that flag again and gets the
    // line.
    LogMap salvaged = stopped;
    salvaged.gaps = {{10, 1}, {500, 20}};
    salvaged.damaged = false;
    LogMap salvaged_short = salvaged;
    salvaged_short.damaged = true;
    const std::pair<ConvertResult, std::vector<std::string>> cases[] = {
        {result(ConvertStatus::finished, 9, whole), {"Finished"}},
        {result(ConvertStatus::finished, 1, stopped),
         {"Damaged log: 1 record converted", "readable part ends at byte 999; 1 byte follow"}},
        {result(ConvertStatus::finished, 9, salvaged),
         {"Damaged log: 9 records converted around 2 damaged parts",
          "damaged part at byte 10: 1 byte skipped", "damaged part at byte 500: 20 bytes skipped"}},
        {result(ConvertStatus::finished, 9, salvaged_short),
         {"Damaged log: 9 records converted around 2 damaged parts",
          "damaged part at byte 10: 1 byte skipped", "damaged part at byte 500: 20 bytes skipped",
          "readable part ends at byte 999; 1 byte follow"}},
        {result(ConvertStatus::corrupt, 3, whole), {"logfile corrupt", "3 records converted"}},
        {result(ConvertStatus::no_file, 0, {}), {"No file"}},
        {result(ConvertStatus::invalid_file, 0, {}), {"Invalid file"}},
        {result(ConvertStatus::same_file, 0, {}, "a.csv"),
         {"Refused: the output \"a.csv\" is the log itself; choose another output name"}},
        {result(ConvertStatus::write_failed, 0, {}, "disk full"),
         {"Cannot write the output files; no file was changed", "disk full"}},
    };
    for (const auto& [r, lines] : cases) {
        EXPECT_EQ(ReportLines(r), lines) << lines.front();
    }
    // Uses the second entry by index, so the order of the table matters.
    EXPECT_EQ(ReportText(cases[1].first),
              "Damaged log: 1 record converted\nreadable part ends at byte 999; 1 byte follow");
}

// Opening a FIFO for reading normally waits until a writer appears, so the converter has to reject
// the path by its type before opening it. Both entry points are tried, and the guard tells whether
// one of them blocked.
TEST(ConvertLog, AFifoIsNeverOpened) {
    TempFolder dir;
    test_files::FifoGuard fifo(dir / "pipe.qlog");
    ASSERT_TRUE(fifo.made());
    EXPECT_EQ(ConvertLogFile(fifo.path(), dir / "out", ConvertOptions{}, false).status,
              ConvertStatus::invalid_file);
    EXPECT_EQ(ConvertLog(fifo.path(), 3, dir / "out", ConvertOptions{}),
              ConvertStatus::invalid_file);
    EXPECT_FALSE(fifo.Release()) << "opening the FIFO blocked";
    EXPECT_FALSE(std::filesystem::exists(dir / "out.csv"));
}

}  // namespace
}  // namespace sky::trace
