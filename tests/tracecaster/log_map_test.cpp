/*
 * Checks how a log file is mapped into runs of readable records, the gaps between them and the
 * place where reading ends. Each table case damages a freshly built log at a known offset, maps it
 * through a file, and compares the map with numbers worked out from the record size. The same file
 * is then mapped a second time through an open reader that reports records as it goes, and both
 * maps must agree. Without salvage the map stops at the first damage; with it, mapping resumes
 * where enough good records follow.
 */
#include "tracecaster/log_map.h"

#include <gtest/gtest.h>

#include <functional>

#include "flightlog/log_reader.h"
#include "tests/tracecaster/test_files.h"

namespace sky::trace {
namespace {

using test_files::AttitudeLog;
using test_files::Bytes;
using test_files::FifoGuard;
using testing::TempFolder;
using testing::WriteFile;
// Offsets below are multiples of this size, 15 bytes: 3 of header and 12 of payload. Record 4 thus
// starts at byte 60 and its payload at 63.
constexpr size_t R = test_files::kAttitudeRecordSize;

// Bytes that hold no marker, laid over a log to damage it.
Bytes Noise(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 37 + 11);
    return b;
}

// The log keeps its length, so the bytes laid over it must fit between `at` and its end.
void Overwrite(Bytes& log, size_t at, const Bytes& with) {
    std::copy(with.begin(), with.end(), log.begin() + static_cast<std::ptrdiff_t>(at));
}

// The log stays behind as m.qlog, which later checks open again, so this must run before
// ExpectOnePassAgrees and with the same bytes.
LogMap Map(const TempFolder& dir, const Bytes& log, bool salvage) {
    WriteFile(dir / "m.qlog", log);
    std::optional<LogMap> map = MapLog(dir / "m.qlog", salvage);
    EXPECT_TRUE(map.has_value());
    // A failed mapping is reported above and then stands as an empty map, so the remaining cases
    // still run.
    return map.value_or(LogMap{});
}

// Mapping while reading the records gives the same map, and tells every
// record it counts once, in file order, with its own bytes, and a resume
// before the first record after every gap.
void ExpectOnePassAgrees(const TempFolder& dir, const Bytes& log, bool salvage, const LogMap& map,
                         const char* name) {
    struct Seen final : RecordScan {
        std::vector<std::pair<uint64_t, Bytes>> records;
        std::vector<size_t> resumes;  // records told before each resume
        void Record(uint64_t offset, std::span<const uint8_t> payload) override {
            // The payload is copied because a span does not own the bytes it points to, and they
            // are compared only after the scan.
            records.emplace_back(offset, Bytes(payload.begin(), payload.end()));
        }
        void Resume() override { resumes.push_back(records.size()); }
    } seen;
    LogReader reader;
    // An ASSERT in a helper leaves only the helper; the calling test goes on with its next case.
    ASSERT_TRUE(reader.Open(dir / "m.qlog")) << name;
    const LogMap one_pass = MapLog(reader, salvage, seen);
    EXPECT_EQ(one_pass.records(), map.records()) << name;
    // The sizes must agree before the loops below use one index for both maps.
    ASSERT_EQ(one_pass.segments.size(), map.segments.size()) << name;
    ASSERT_EQ(one_pass.gaps.size(), map.gaps.size()) << name;
    for (size_t i = 0; i < map.gaps.size(); ++i) {
        EXPECT_EQ(one_pass.gaps[i].offset, map.gaps[i].offset) << name;
        EXPECT_EQ(one_pass.gaps[i].length, map.gaps[i].length) << name;
    }
    EXPECT_EQ(one_pass.readable_end, map.readable_end) << name;
    EXPECT_EQ(one_pass.damaged, map.damaged) << name;

    std::vector<std::pair<uint64_t, Bytes>> expected;
    std::vector<size_t> resumes;
    for (size_t i = 0; i < map.segments.size(); ++i) {
        const LogSegment& segment = map.segments[i];
        EXPECT_EQ(one_pass.segments[i].offset, segment.offset) << name;
        EXPECT_EQ(one_pass.segments[i].records, segment.records) << name;
        // A segment that does not start where the last record ended follows a gap. With segments
        // {0, 4} and {5 * R, 6}, the last record ends at 4 * R, so a resume is expected after 4
        // records. Before any record the comparison is with 0, so damage at the very start also
        // calls for a resume.
        if (segment.offset != (expected.empty() ? 0 : expected.back().first + R)) {
            resumes.push_back(expected.size());
        }
        for (int32_t k = 0; k < segment.records; ++k) {
            const uint64_t at = segment.offset + static_cast<uint64_t>(k) * R;
            // The reader hands out the payload without its header, so the expected bytes start 3
            // into the record.
            const auto from = log.begin() + static_cast<std::ptrdiff_t>(at);
            expected.emplace_back(at, Bytes(from + 3, from + static_cast<std::ptrdiff_t>(R)));
        }
    }
    EXPECT_EQ(seen.records, expected) << name;
    EXPECT_EQ(seen.resumes, resumes) << name;
}

struct DamageCase {
    const char* name;
    std::function<void(Bytes&)> damage;  // applied to a log of 10 attitude records
    int32_t records;
    uint64_t readable_end;
    bool damaged;
};

TEST(MapLog, FindsWhereTheCountingScanStopsAndWhetherThatIsDamage) {
    // A record counts here once something follows it. Ten whole records give 9, while a stray byte
    // at the end makes it 10 but is itself damage. Noise from 4 * R + 3 spares the header of
    // record 4 and hits that of record 5, so 5 records count and reading ends at 5 * R.
    const DamageCase cases[] = {
        {"whole log: the last record is left out, not damage", [](Bytes&) {}, 9, 9 * R, false},
        {"marker of record 4 flipped", [](Bytes& l) { l[4 * R] ^= 0x01; }, 4, 4 * R, true},
        {"length 0xFFFF in record 4", [](Bytes& l) { l[4 * R + 1] = l[4 * R + 2] = 0xFF; }, 4,
         4 * R, true},
        {"noise over records 4 and 5", [](Bytes& l) { Overwrite(l, 4 * R + 3, Noise(20)); }, 5,
         5 * R, true},
        {"record 0 damaged", [](Bytes& l) { l[0] = 0; }, 0, 0, true},
        {"last record cut short", [](Bytes& l) { l.resize(9 * R + 7); }, 9, 9 * R, true},
        {"stray byte after the last record", [](Bytes& l) { l.push_back(0x55); }, 10, 10 * R, true},
        {"record 6 too large for the converter",
         [](Bytes& l) {
             // With its header this record takes 1001 bytes, one more than the largest accepted.
             // It is put exactly where record 6 was, so the records before it keep their offsets.
             Bytes big;
             testing::AppendRecord(big, Bytes(998, 0));
             l.erase(l.begin() + 6 * R, l.begin() + 7 * R);
             l.insert(l.begin() + 6 * R, big.begin(), big.end());
         },
         6, 6 * R, true},
    };
    TempFolder dir;
    for (const DamageCase& c : cases) {
        Bytes log = AttitudeLog(10);
        c.damage(log);
        LogMap map = Map(dir, log, false);
        EXPECT_EQ(map.records(), c.records) << c.name;
        EXPECT_EQ(map.readable_end, c.readable_end) << c.name;
        EXPECT_EQ(map.file_size, log.size()) << c.name;
        EXPECT_EQ(map.damaged, c.damaged) << c.name;
        // Without salvage there are no gaps, so whole and damaged must be opposites.
        EXPECT_EQ(map.whole(), !c.damaged) << c.name;
        EXPECT_TRUE(map.gaps.empty()) << c.name;
        ExpectOnePassAgrees(dir, log, false, map, c.name);
        // The counting rule is unchanged.
        EXPECT_EQ(CountLogRecords(dir / "m.qlog", kConverterMaxRecordSize), c.records) << c.name;
    }
}

struct SalvageCase {
    const char* name;
    std::function<void(Bytes&)> damage;  // applied to a log of 12 attitude records
    std::vector<LogSegment> segments;
    std::vector<LogGap> gaps;
    // True only when damage ends the map; damage that salvage got past is told by the gaps
    // instead.
    bool damaged;
};

TEST(MapLog, SalvageResumesWhereThreeGoodRecordsFollowOneAnother) {
    const Bytes noise = Noise(7);
    // The last of the 12 records is left out here too. With record 4 bad, records 5 to 10 make the
    // second segment, hence 6. With 3 and 8 bad, records 9, 10 and 11 are just enough to resume,
    // yet only two of them count. With record 10 bad, record 11 alone is too few, so there is no
    // gap and the log stays damaged.
    const SalvageCase cases[] = {
        {"marker of record 4 flipped",
         [](Bytes& l) { l[4 * R] ^= 0x01; },
         {{0, 4}, {5 * R, 6}},
         {{4 * R, R}},
         false},
        {"length 0xFFFF in record 4",
         [](Bytes& l) { l[4 * R + 1] = l[4 * R + 2] = 0xFF; },
         {{0, 4}, {5 * R, 6}},
         {{4 * R, R}},
         false},
        {"seven bytes of noise between records 3 and 4",
         [&](Bytes& l) { l.insert(l.begin() + 4 * R, noise.begin(), noise.end()); },
         {{0, 4}, {4 * R + 7, 7}},
         {{4 * R, 7}},
         false},
        {"noise over records 4 and 5",
         [](Bytes& l) { Overwrite(l, 4 * R + 3, Noise(20)); },
         {{0, 5}, {6 * R, 5}},
         {{5 * R, R}},
         false},
        {"records 3 and 8 damaged",
         [](Bytes& l) { l[3 * R] = l[8 * R] = 0; },
         {{0, 3}, {4 * R, 4}, {9 * R, 2}},
         {{3 * R, R}, {8 * R, R}},
         false},
        {"record 0 damaged", [](Bytes& l) { l[0] = 0; }, {{R, 10}}, {{0, R}}, false},
        {"too few good records after the damage",
         [](Bytes& l) { l[10 * R] = 0; },
         {{0, 10}},
         {},
         true},
    };
    TempFolder dir;
    for (const SalvageCase& c : cases) {
        Bytes log = AttitudeLog(12);
        c.damage(log);
        LogMap map = Map(dir, log, true);
        ASSERT_EQ(map.segments.size(), c.segments.size()) << c.name;
        for (size_t i = 0; i < c.segments.size(); ++i) {
            EXPECT_EQ(map.segments[i].offset, c.segments[i].offset) << c.name << " " << i;
            EXPECT_EQ(map.segments[i].records, c.segments[i].records) << c.name << " " << i;
        }
        ASSERT_EQ(map.gaps.size(), c.gaps.size()) << c.name;
        for (size_t i = 0; i < c.gaps.size(); ++i) {
            EXPECT_EQ(map.gaps[i].offset, c.gaps[i].offset) << c.name << " " << i;
            EXPECT_EQ(map.gaps[i].length, c.gaps[i].length) << c.name << " " << i;
        }
        EXPECT_EQ(map.damaged, c.damaged) << c.name;
        ExpectOnePassAgrees(dir, log, true, map, c.name);
        // Without salvage the same log stops at its first damage.
        EXPECT_EQ(Map(dir, log, false).records(),
                  c.segments.front().offset == 0 ? c.segments.front().records : 0)
            << c.name;
    }
}

TEST(MapLog, ARunNeedsThreeWholeWellFormedRecords) {
    Bytes three = AttitudeLog(3);
    // The pair sits on both sides of the size limit: a payload of 997 bytes makes a record of 1000
    // and passes, one of 998 does not.
    Bytes largest = AttitudeLog(2), oversized = AttitudeLog(2);
    testing::AppendRecord(largest, Bytes(997, 0));
    testing::AppendRecord(oversized, Bytes(998, 0));
    Bytes silent;
    // Records without a payload are well formed, so nine bytes of headers alone make a run.
    for (int i = 0; i < 3; ++i) testing::AppendRecord(silent, {});
    const std::pair<Bytes, bool> cases[] = {
        {three, true},
        {silent, true},
        {Bytes(three.begin(), three.end() - 1), false},  // the third runs past the bytes
        {AttitudeLog(2), false},
        {largest, true},
        {oversized, false},
        {Bytes(three.begin() + 1, three.end()), false},
        {{}, false},
        {{0x55, 0x00}, false},
    };
    for (const auto& [bytes, run] : cases) {
        EXPECT_EQ(StartsRecordRun(bytes), run) << bytes.size();
    }
}

TEST(MapLog, OnlyRegularFilesOfThreeBytesAreLogsAndAFifoNeverBlocks) {
    TempFolder dir;
    // The guard must exist before the first open: if an open blocks, its thread opens the writing
    // end after 10 seconds and the test can go on.
    FifoGuard fifo(dir / "pipe.qlog");
    ASSERT_TRUE(fifo.made());
    EXPECT_EQ(OpenLog(fifo.path()), nullptr);
    EXPECT_FALSE(MapLog(fifo.path(), false).has_value());
    // Release ends the watch, so it comes after both attempts to open the FIFO.
    EXPECT_FALSE(fifo.Release()) << "opening the FIFO blocked";

    // Two bytes cannot hold even a record header.
    WriteFile(dir / "short.qlog", {0x55, 0});
    for (const std::filesystem::path& path : {dir / "short.qlog", dir / "missing.qlog", dir.path(),
                                              std::filesystem::path("/dev/zero")}) {
        EXPECT_FALSE(MapLog(path, true).has_value()) << path;
    }
    // A lone header with length 0 is a whole record, but as the last one it is not counted: 0
    // records, and still no damage.
    WriteFile(dir / "one.qlog", {0x55, 0, 0});
    std::optional<LogMap> one = MapLog(dir / "one.qlog", false);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->records(), 0);
    EXPECT_TRUE(one->whole());
}

}  // namespace
}  // namespace sky::trace
