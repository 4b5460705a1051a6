/*
 * Pins down the mission file format at three levels: a single 16-byte record, a whole file held in
 * memory, and a file on disk inside a temporary folder. Loading gives a variant holding either the
 * decoded contents or an error string, while saving gives an optional error, so nullopt there
 * means success. The in-memory cases settle how the end marker bounds a mission, and the disk
 * cases settle what remains in the folder after a good or a failed save.
 */
#include "mission/mission_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

namespace fs = std::filesystem;
using namespace mission;

class MissionFileTest : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return dir_.File(name); }
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // the caller looks at the file.
    void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    test::TempFolder dir_;
};

// The third line puts p2, p3 and p4 at limits of their 32-bit and 16-bit ranges. The last command,
// 254, counts as an end marker, so a save keeps all four lines.
const std::vector<TMissionItem> kMission = {
    {.command = 0, .p1 = 550228620, .p2 = -734278530, .p3 = 120, .p4 = -1},
    {.command = 31, .jump_line = 0, .p3 = 3},
    {.command = 7, .p1 = -1, .p2 = 2147483647, .p3 = -32768, .p4 = 32767},
    {.command = 254},
};

TEST(MissionRecord, LittleEndianLayout) {
    TMissionRecord r = EncodeMissionRecord(
        {.command = 7, .jump_line = 9, .p1 = 0x01020304, .p2 = -2, .p3 = 0x0506, .p4 = -1});
    // Bytes 2 and 3 are zero; p1 and p2 take four bytes, p3 and p4 two, low byte first, so p2 = -2
    // becomes FE FF FF FF.
    const TMissionRecord expected = {7,    9,    0,    0,    0x04, 0x03, 0x02, 0x01,
                                     0xFE, 0xFF, 0xFF, 0xFF, 0x06, 0x05, 0xFF, 0xFF};
    EXPECT_EQ(r, expected);
    EXPECT_EQ(DecodeMissionRecord(r)->p2, -2);
    EXPECT_EQ(DecodeMissionRecord(std::span(r).first(15)), std::nullopt);
}

TEST_F(MissionFileTest, RoundTripKeepsEveryRecordAndTheSizeIs16PerLine) {
    std::string path = Path("a.mission");
    ASSERT_EQ(SaveMissionFile(path, kMission), std::nullopt);
    EXPECT_EQ(fs::file_size(path), 16 * kMission.size());
    auto loaded = LoadMissionFile(path);
    ASSERT_TRUE(std::holds_alternative<TMissionFileContents>(loaded));
    EXPECT_EQ(std::get<TMissionFileContents>(loaded).lines, kMission);
    EXPECT_TRUE(std::get<TMissionFileContents>(loaded).had_end_marker);
}

TEST_F(MissionFileTest, SaveStopsAtTheFirstEndMarker) {
    std::vector<TMissionItem> lines = {
        {.command = 5}, {.command = 253}, {.command = 6}, {.command = 252}};
    // 253 in second place already ends the mission: two records, 32 bytes, and the lines after it
    // are dropped.
    EXPECT_EQ(EncodeMissionFile(lines).size(), 32u);
    std::vector<TMissionItem> no_end(250, TMissionItem{.command = 5});
    EXPECT_EQ(EncodeMissionFile(no_end).size(), 16 * kMaxLines);
}

TEST(MissionFileDecode, BadFiles) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t lines;
        bool had_end_marker;
    };
    auto records = [](size_t n, uint8_t last_command) {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < n; ++i) {
            // The braces on uint8_t{5} keep the conditional's type uint8_t; a plain 5 would turn
            // it into int.
            auto r = EncodeMissionRecord({.command = i + 1 == n ? last_command : uint8_t{5}});
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    };
    auto with_tail = records(2, 252);
    with_tail.insert(with_tail.end(), {1, 2, 3});
    const Case cases[] = {
        {"empty", {}, 1, false},
        {"shorter than a record", {252, 0, 0}, 1, false},
        {"no end marker", records(3, 6), 1, false},
        {"end marker at record 200", records(200, 253), 200, true},
        {"end marker at record 201", records(201, 252), 1, false},
        {"partial tail after the end", with_tail, 2, true},
        {"longer than 200 records, end early",
         [&] {
             // 303 records in total, but the marker at record 3 is found first, so the excess
             // length does not matter.
             auto b = records(3, 254);
             auto more = records(300, 5);
             b.insert(b.end(), more.begin(), more.end());
             return b;
         }(),
         3, true},
    };
    for (const auto& c : cases) {
        TMissionFileContents contents = DecodeMissionFile(c.bytes);
        EXPECT_EQ(contents.lines.size(), c.lines) << c.name;
        EXPECT_EQ(contents.had_end_marker, c.had_end_marker) << c.name;
        EXPECT_TRUE(IsEndMarker(contents.lines.back().command)) << c.name;
        // With no end marker within the first 200 records, what was read is discarded: three
        // records ending in command 6 give one line, not three.
        if (!c.had_end_marker) {
            EXPECT_EQ(contents.lines[0], EndMarker()) << c.name;
        }
    }
}

TEST_F(MissionFileTest, MissingFileFifoOrFolderIsAnErrorNamingIt) {
    ASSERT_EQ(mkfifo(Path("fifo.mission").c_str(), 0600), 0);  // must not wait for a writer
    fs::create_directory(Path("folder.mission"));
    for (const char* name : {"none.mission", "fifo.mission", "folder.mission"}) {
        auto loaded = LoadMissionFile(Path(name));
        ASSERT_TRUE(std::holds_alternative<std::string>(loaded)) << name;
        EXPECT_NE(std::get<std::string>(loaded).find(name), std::string::npos) << name;
    }
}

// A file size limit below the new file makes the write fail half-way.
TEST_F(MissionFileTest, FailedSaveKeepsThePreviousFile) {
    std::string path = Path("keep.mission");
    ASSERT_EQ(SaveMissionFile(path, kMission), std::nullopt);
    // Ten lines and the end marker need 11 * 16 = 176 bytes, over the 100-byte limit set below;
    // the earlier file has 64.
    std::vector<TMissionItem> longer(10, TMissionItem{.command = kTakeoff});
    longer.push_back(EndMarker());

    std::optional<std::string> error;
    {
        test::FileSizeLimit limit(100);
        error = SaveMissionFile(path, longer);
    }

    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("keep.mission"), std::string::npos);
    EXPECT_EQ(std::get<TMissionFileContents>(LoadMissionFile(path)).lines, kMission);
    // The single entry is the mission itself, so the failed save left no partial file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(MissionFileTest, SaveIntoAMissingFolderIsAnError) {
    auto error = SaveMissionFile(Path("no/such/folder.mission"), kMission);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("folder.mission"), std::string::npos);
}

TEST_F(MissionFileTest, SaveReplacesAnOlderFileAndKeepsItsMode) {
    std::string path = Path("old.mission");
    // Longer than the 64 bytes that replace it, so any old tail left behind would show in the
    // size.
    WriteBytes(path, std::vector<uint8_t>(500, 0xAA));
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(SaveMissionFile(path, kMission), std::nullopt);
    EXPECT_EQ(fs::file_size(path), 64u);
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace sky::console
