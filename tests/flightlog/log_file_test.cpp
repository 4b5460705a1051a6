/*
 * Checks the log format, the writer and the reader against files in a temporary folder. A record
 * is the marker 0x55, a two-byte big-endian payload length and the payload, and stands for 0.1 s.
 * The writer tests append records, some under a file size limit that makes writes fail, and
 * compare the raw file. The reader and counting tests go the other way, from hand-built bytes to
 * headers, payloads and counts.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "flightlog/log_format.h"
#include "flightlog/log_reader.h"
#include "flightlog/log_writer.h"
#include "tests/flightlog/temp_folder.h"
#include "tests/support/file_size_limit.h"

namespace sky {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::AppendRecord;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

TEST(LogFormat, TimesAsHoursMinutesSeconds) {
    // Ten records make a second and the rest is cut off, not rounded: 359999 records show 9:59:59.
    // A negative count shows as zero.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0:00:00"},     {9, "0:00:00"},      {10, "0:00:01"},      {600, "0:01:00"},
        {36000, "1:00:00"}, {359999, "9:59:59"}, {360000, "10:00:00"}, {-5, "0:00:00"},
    };
    for (const auto& [records, text] : cases) EXPECT_EQ(LogTimeText(records), text) << records;
}

TEST(LogWriter, RecordsAreAppendedWithBigEndianLength) {
    TempFolder dir;
    LogWriter writer;
    ASSERT_EQ(writer.CreateNew(dir / "a.qlog"), LogWriter::CreateResult::created);
    Bytes big(300, 0xAB);
    EXPECT_TRUE(writer.Append({}));
    EXPECT_TRUE(writer.Append(Bytes{1, 2}));
    EXPECT_TRUE(writer.Append(big));
    // 300 is 0x012C, so the third header carries the length bytes 1 and 44.
    Bytes want = {0x55, 0, 0, 0x55, 0, 2, 1, 2, 0x55, 1, 44};
    want.resize(want.size() + big.size(), 0xAB);
    // Each record is in the file as soon as Append returns.
    EXPECT_EQ(ReadFile(dir / "a.qlog"), want);
}

TEST(LogWriter, NeverReplacesAnExistingFile) {
    TempFolder dir;
    WriteFile(dir / "a.qlog", {1, 2, 3});
    LogWriter writer;
    EXPECT_EQ(writer.CreateNew(dir / "a.qlog"), LogWriter::CreateResult::exists);
    EXPECT_EQ(writer.CreateNew(dir / "missing" / "a.qlog"), LogWriter::CreateResult::failed);
    EXPECT_EQ(ReadFile(dir / "a.qlog"), (Bytes{1, 2, 3}));
}

TEST(LogWriter, RefusesWhatCannotBeWritten) {
    EXPECT_FALSE(AppendLogRecord(-1, Bytes{1}));
    TempFolder dir;
    // The descriptor is valid but read-only, so the write itself fails. 70000 bytes could not be
    // announced anyway, since a two-byte length ends at 65535.
    int fd = open((dir / "r.qlog").c_str(), O_RDONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(AppendLogRecord(fd, Bytes{1}));
    EXPECT_FALSE(AppendLogRecord(fd, Bytes(70000, 0)));
    close(fd);
    EXPECT_TRUE(ReadFile(dir / "r.qlog").empty());
}

TEST(LogWriter, FailedAppendsKeepTheirPlaceAsEmptyRecords) {
    TempFolder dir;
    LogWriter writer;
    ASSERT_EQ(writer.CreateNew(dir / "f.qlog"), LogWriter::CreateResult::created);
    ASSERT_TRUE(writer.Append(Bytes{1}));
    {
        // The first record fills exactly 4 bytes, so not one more fits. The payloads 2 and 3 are
        // lost, and the writer keeps only the number of records it owes.
        test::FileSizeLimit full(4);  // the disk is full
        EXPECT_FALSE(writer.Append(Bytes{2}));
        EXPECT_FALSE(writer.Append(Bytes{3}));
        EXPECT_EQ(writer.owed(), 2u);
        EXPECT_EQ(ReadFile(dir / "f.qlog"), (Bytes{0x55, 0, 1, 1}));
    }
    {
        test::FileSizeLimit nearly_full(4 + 3);  // room for one empty record only
        // Three records are now due, two empty ones and this one. The 3 bytes of room take the
        // first, which leaves 2 - 1 + 1 = 2 owed.
        EXPECT_FALSE(writer.Append(Bytes{4}));
        EXPECT_EQ(writer.owed(), 2u);  // one owed tick went in, this one is owed now
        EXPECT_EQ(ReadFile(dir / "f.qlog"), (Bytes{0x55, 0, 1, 1, 0x55, 0, 0}));
    }
    EXPECT_TRUE(writer.Append(Bytes{5}));
    EXPECT_EQ(writer.owed(), 0u);
    EXPECT_TRUE(writer.Flush());
    // Five appends, five records: the failed ones are empty and in their place.
    EXPECT_EQ(ReadFile(dir / "f.qlog"),
              (Bytes{0x55, 0, 1, 1, 0x55, 0, 0, 0x55, 0, 0, 0x55, 0, 0, 0x55, 0, 1, 5}));
}

// Asks for three empty records followed by {7, 8}, 3 x 3 + 5 = 14 bytes. The return value is how
// many of the four are whole in the file. A torn record must not stay, or later appends would land
// behind it and be misread.
TEST(LogWriter, ASilentRunGoesInOneWriteAndPartWritesAreCutToWholeRecords) {
    TempFolder dir;
    struct Case {
        rlim_t limit;      // bytes the file may reach
        size_t in_file;    // records of this append that remain
        size_t file_size;  // bytes in the file afterwards
    };
    // With a limit of 13 the payload record loses its last byte, so the file is cut back to the
    // three empty records, 9 bytes.
    const Case cases[] = {
        {RLIM_INFINITY, 4, 3 * 3 + 5}, {0, 0, 0}, {4, 1, 3}, {9, 3, 9}, {13, 3, 9},
    };
    for (const Case& c : cases) {
        // The file is opened to append without O_TRUNC, so bytes of the previous case would remain
        // if it were not removed.
        std::filesystem::remove(dir / "s.qlog");
        int fd = open((dir / "s.qlog").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ASSERT_GE(fd, 0);
        {
            test::FileSizeLimit limit(c.limit);
            EXPECT_EQ(AppendLogRecords(fd, 3, Bytes{7, 8}), c.in_file) << c.limit;
        }
        close(fd);
        EXPECT_EQ(std::filesystem::file_size(dir / "s.qlog"), c.file_size) << c.limit;
    }
}

TEST(LogReader, RefusesWhatIsNotARegularFileWithoutBlocking) {
    TempFolder dir;
    ASSERT_EQ(mkfifo((dir / "fifo.qlog").c_str(), 0600), 0);  // no writer: an open would wait
    LogReader reader;
    // /dev/zero would open and read without end, so being readable is not enough to be accepted.
    for (const std::filesystem::path& path : {dir / "fifo.qlog", std::filesystem::path("/dev/zero"),
                                              dir.path(), dir / "missing.qlog"}) {
        EXPECT_FALSE(reader.Open(path)) << path;
        EXPECT_FALSE(CountLogRecords(path, kPlayerMaxRecordSize).has_value()) << path;
    }
}

struct CountCase {
    const char* name;
    std::vector<Bytes> records;  // payloads
    Bytes tail;                  // raw bytes after them
    int player;                  // count with 1023
    int converter;               // count with 1000
};

// A record counts when it is whole, has the marker, keeps within the size limit and ends before
// the end of the file. That is why the stray byte 0x55 after {1}, {2} gives 2, where the two
// records alone would give 1.
TEST(CountLogRecords, TheLastRecordAndBadRecordsEndTheCount) {
    // The limits include the 3-byte header: 997 + 3 = 1000 just passes the converter and 1020 + 3
    // = 1023 the player.
    Bytes p997(997, 1), p998(998, 2), p1020(1020, 3), p1021(1021, 4);
    const CountCase cases[] = {
        {"one record counts 0", {{1, 2, 3}}, {}, 0, 0},
        {"one silent record counts 0", {{}}, {}, 0, 0},
        {"two records count 1", {{1}, {}}, {}, 1, 1},
        {"zero-length records are valid", {{}, {}, {}, {}}, {}, 3, 3},
        {"a record ending at the end is not counted", {{1}, {2}, {3}}, {}, 2, 2},
        {"a trailing partial header ends the file", {{1}, {2}}, {0x55}, 2, 2},
        {"a record cut short is not counted", {{1}, {2}}, {0x55, 0, 9, 1}, 2, 2},
        {"a bad marker ends the readable part", {{1}, {2}}, {0x56, 0, 0, 0x55, 0, 0, 0}, 2, 2},
        {"997 payload bytes are read by both", {p997, {}}, {}, 1, 1},
        {"998 bytes end the conversion only", {{}, p998, {}}, {}, 2, 1},
        {"1020 bytes are still played", {p1020, {}}, {}, 1, 0},
        {"1021 bytes end both", {{}, p1021, {}}, {}, 1, 1},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        Bytes log;
        for (const auto& r : c.records) AppendRecord(log, r);
        log.insert(log.end(), c.tail.begin(), c.tail.end());
        WriteFile(dir / "c.qlog", log);
        EXPECT_EQ(CountLogRecords(dir / "c.qlog", kPlayerMaxRecordSize), c.player) << c.name;
        EXPECT_EQ(CountLogRecords(dir / "c.qlog", kConverterMaxRecordSize), c.converter) << c.name;
    }
}

TEST(CountLogRecords, FilesUnderThreeBytesOrMissingAreInvalid) {
    TempFolder dir;
    // No header fits in under 3 bytes, so there is no count at all, which differs from the count 0
    // of a single record.
    for (const Bytes& content : {Bytes{}, Bytes{0x55}, Bytes{0x55, 0}}) {
        WriteFile(dir / "s.qlog", content);
        EXPECT_FALSE(CountLogRecords(dir / "s.qlog", kPlayerMaxRecordSize).has_value());
    }
    EXPECT_FALSE(CountLogRecords(dir / "missing.qlog", kPlayerMaxRecordSize).has_value());
    EXPECT_FALSE(CountLogRecords(dir.path(), kPlayerMaxRecordSize).has_value());
    WriteFile(dir / "s.qlog", {0x55, 0, 0});
    EXPECT_EQ(CountLogRecords(dir / "s.qlog", kPlayerMaxRecordSize), 0);
}

TEST(LogReader, ReadsSequentiallyAndSeeksByWalkingHeaders) {
    TempFolder dir;
    Bytes log;
    for (uint8_t i = 0; i < 5; ++i) AppendRecord(log, Bytes(i, i));
    WriteFile(dir / "r.qlog", log);
    LogReader reader;
    ASSERT_TRUE(reader.Open(dir / "r.qlog"));
    EXPECT_EQ(reader.size(), log.size());
    // Counting walks this same reader, yet the loop below starts at record 0, so the count has to
    // leave the reader at the beginning.
    EXPECT_EQ(CountLogRecords(reader, kPlayerMaxRecordSize), 4);

    LogRecordHeader header;
    uint8_t payload[8];
    for (uint8_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(reader.ReadHeader(header));
        EXPECT_TRUE(header.HasMarker());
        ASSERT_EQ(header.length, i);
        ASSERT_TRUE(reader.ReadPayload({payload, header.length}));
        EXPECT_EQ(Bytes(payload, payload + i), Bytes(i, i));
    }
    EXPECT_FALSE(reader.ReadHeader(header));

    ASSERT_TRUE(reader.SeekToRecord(3));
    ASSERT_TRUE(reader.ReadHeader(header));
    EXPECT_EQ(header.length, 3);
    // 5 is the position just behind the last record and is a valid target; 6 does not exist.
    EXPECT_TRUE(reader.SeekToRecord(5));
    EXPECT_FALSE(reader.SeekToRecord(6));
}

TEST(LogReader, RecordsAcrossManyBufferFills) {
    TempFolder dir;
    Bytes log;
    for (int i = 0; i < 400; ++i) AppendRecord(log, Bytes(900 + i % 7, static_cast<uint8_t>(i)));
    AppendRecord(log, Bytes(0xFFFF, 0xEE));  // the largest record a header can announce
    AppendRecord(log, {1});
    WriteFile(dir / "big.qlog", log);
    EXPECT_EQ(CountLogRecords(dir / "big.qlog", kPlayerMaxRecordSize), 400);
    // 0xFFFF + 3 = 0x10002, the smallest limit that lets the largest record through. The player's
    // limit ends the count in front of it, at 400.
    EXPECT_EQ(CountLogRecords(dir / "big.qlog", 0x10002), 401);
    LogReader reader;
    ASSERT_TRUE(reader.Open(dir / "big.qlog"));
    LogRecordHeader header;
    for (int i = 0; i < 401; ++i) {
        ASSERT_TRUE(reader.ReadHeader(header));
        const uint8_t* payload = reader.ViewPayload(header.length);
        ASSERT_NE(payload, nullptr);
        uint8_t want = i < 400 ? static_cast<uint8_t>(i) : 0xEE;
        EXPECT_EQ(payload[0], want);
        EXPECT_EQ(payload[header.length - 1], want);
    }
    ASSERT_TRUE(reader.SeekToRecord(401));
    ASSERT_TRUE(reader.ReadHeader(header));
    EXPECT_EQ(header.length, 1);
}

TEST(LogReader, ReadsStopAtTheEndOfTheFile) {
    TempFolder dir;
    WriteFile(dir / "t.qlog", {0x55, 0, 9, 1, 2});
    LogReader reader;
    ASSERT_TRUE(reader.Open(dir / "t.qlog"));
    LogRecordHeader header;
    ASSERT_TRUE(reader.ReadHeader(header));
    uint8_t payload[9];
    // The header announces 9 bytes and only 2 follow. A short payload is a failed read, and record
    // 1 cannot be reached because record 0 ends past the file.
    EXPECT_FALSE(reader.ReadPayload(payload));
    EXPECT_FALSE(reader.SeekToRecord(1));
}

}  // namespace
}  // namespace sky
