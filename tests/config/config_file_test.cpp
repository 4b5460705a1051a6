// The configuration file: what it holds, that it reads back as written, and
// that a damaged or hand-edited file is refused with the line named.
#include "config/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "config/config_restore.h"
#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

// In the file's text the configuration family is written as 27 and the camera family as 28, so
// these are blocks 27/2, 27/3, 27/4, 27/10 and 28/1.
constexpr BlockKey kGeneral{BlockFamily::kConfig, 2};
constexpr BlockKey kChannel{BlockFamily::kConfig, 3};
constexpr BlockKey kSwitch{BlockFamily::kConfig, 4};
constexpr BlockKey kTracker{BlockFamily::kConfig, 10};
constexpr BlockKey kPan{BlockFamily::kCamera, 1};

// Each value is picked to give a readable field: 54 is the target speed, 0xF4 is -12 and reads as
// -1.2 degrees, and 0x08, 0x98 is 0x0898 = 2200 mAh with the high byte first.
const Bytes kGeneralBytes = {54, 150, 0,  0,  0x81, 1,    0,    0xF4, 0,  0, 100,
                             1,  0,   90, 30, 90,   0x08, 0x98, 45,   30, 30};

// A board's memory with every saved block reported: the general block
// above, channel "RC5", position 1 in "Stable", and counting bytes elsewhere.
TConfigMemory BoardMemory() {
    TConfigMemory memory;
    for (BlockKey key : SavedBlockKeys()) {
        Bytes raw(BlockSize(key));
        // The start value depends on the block's id, which helps tell blocks apart: the tracker,
        // id 10, starts at 0xA0 and the camera pan, id 1, at 0x10. The cast keeps the low byte
        // when the sum passes 255.
        for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(key.id * 16 + i);
        if (key == kGeneral) raw = kGeneralBytes;
        if (key == kChannel) raw = {4};
        if (key == kSwitch) raw = {1, 2};
        memory.Store(key, raw);
    }
    return memory;
}

// The snapshot most tests treat as the file's contents; it is built anew on each call, so no test
// can alter it for another.
TConfigSnapshot Saved() { return SnapshotOf(BoardMemory(), SavedBlockKeys()); }

// Splits at line feeds and drops them. A final line feed adds no empty line, while a last line
// without one is still kept, so "a\nb" and "a\nb\n" both give two lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Ends every line with a line feed, the last one too; no lines give an empty text.
std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The 1-based number of the first line that starts with prefix.
int LineOf(const std::vector<std::string>& lines, const std::string& prefix) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i + 1);
    }
    // Records the failure and returns 0. Callers subtract 1 to get an index, so their prefix must
    // match a line.
    ADD_FAILURE() << "no line starts with " << prefix;
    return 0;
}

// Checks a selection of lines by their beginnings, then the order of the block lines. A prefix is
// enough for the camera pan, whose bytes are not spelled out here.
TEST(ConfigFile, HoldsEveryBlockAsBytesAndFields) {
    const std::string text = FormatConfigFile(Saved());
    const auto lines = Lines(text);
    EXPECT_EQ(lines.front(), "Talvane Q autopilot configuration, version 1");
    EXPECT_EQ(lines.back(), "end");
    // LineOf counts from 1 and the vector from 0, hence the - 1.
    EXPECT_EQ(lines[LineOf(lines, "block 27/2 ") - 1],
              "block 27/2 general 36960000810100F400006401005A1E5A08982D1E1E");
    for (const char* line :
         {"27/2 target_speed_kmh 54", "27/2 rtb_lost_control yes", "27/2 rtb_jittery_rc no",
          "27/2 rtb_auto_land yes", "27/2 receiver_type PPM", "27/2 impact_sensor off",
          "27/2 board_pitch_adjust_deg -1.2", "27/2 safe_altitude_m 100",
          "27/2 vibration_level Medium", "27/2 airspeed_sensor Disabled",
          "27/2 battery_capacity_mah 2200", "27/2 pitch_down_limit 30",
          "block 27/3 mode_channel 04", "27/3 channel RC5", "block 27/4 mode_switch 0102",
          "27/4 active_position 1", "27/4 mode Stable", "block 28/1 camera_pan "}) {
        EXPECT_GT(LineOf(lines, line), 0) << line;
    }
    // Every saved block has its line, in the registry's order.
    int previous = 0;
    for (const ConfigBlockInfo& info : ConfigBlocks()) {
        const int at = LineOf(lines, "block " + BlockKeyText(info.key) + " " + info.name + " ");
        // Strictly greater, so two blocks can neither share a line nor change places.
        EXPECT_GT(at, previous) << info.name;
        previous = at;
    }
}

TEST(ConfigFile, ReadsBackAsWritten) {
    const TConfigSnapshot saved = Saved();
    const ConfigFileResult parsed = ParseConfigFile(FormatConfigFile(saved));
    ASSERT_TRUE(parsed.config.has_value()) << parsed.error;
    EXPECT_EQ(*parsed.config, saved);
}

TEST(ConfigFile, TakesCommentsLowerCaseHexAndWindowsLineEnds) {
    auto lines = Lines(FormatConfigFile(Saved()));
    const int general = LineOf(lines, "block 27/2 ");
    // Only the hex digits A to F really change. The words on this line are lower case already, and
    // the three replacements below set them again at their fixed positions 0, 6 and 11.
    for (char& c : lines[general - 1]) c = static_cast<char>(std::tolower(c));
    lines[general - 1].replace(0, 5, "block");
    lines[general - 1].replace(6, 4, "27/2");
    lines[general - 1].replace(11, 7, "general");
    // The line number counts from 1, so used as an index it points just behind the block line: the
    // comment falls between the block and its fields.
    lines.insert(lines.begin() + general, "# written by hand");
    // The blank line goes in last, because it moves the lines behind it and would make the number
    // found above wrong.
    lines.insert(lines.begin() + 3, "");
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    const ConfigFileResult parsed = ParseConfigFile(text);
    ASSERT_TRUE(parsed.config.has_value()) << parsed.error;
    EXPECT_EQ(*parsed.config, Saved());
}

// Each damage names the line where it was found; nothing is taken.
TEST(ConfigFile, RefusesDamagedFilesNamingTheLine) {
    const auto good = Lines(FormatConfigFile(Saved()));
    using Edit = std::function<void(std::vector<std::string>&)>;
    // Builds an edit that looks for its line when it is run, on the copy it is given. The strings
    // are captured by value because the function outlives this call.
    auto replace = [](const std::string& prefix, const std::string& line) -> Edit {
        return [prefix, line](std::vector<std::string>& l) { l[LineOf(l, prefix) - 1] = line; };
    };
    // Line numbers of the undamaged file. The expected messages are worked out from them, so they
    // stay right when blocks are added to the registry.
    const int general = LineOf(good, "block 27/2 ");
    const int safe_alt = LineOf(good, "27/2 safe_altitude_m ");
    const int channel = LineOf(good, "block 27/3 ");
    const int end = static_cast<int>(good.size());
    // The bytes of the general block as the file writes them: 21 bytes, 42 digits. Cutting it to
    // 40 digits gives 20 bytes, while 40 digits plus "zz" keeps the length and spoils just the
    // digits.
    const std::string hex = "36960000810100F400006401005A1E5A08982D1E1E";
    struct Case {
        const char* what;
        Edit edit;
        std::string error;
    };
    // A message names the line where the reader can first tell something is wrong. A missing block
    // is known only at the end line, which has moved up by the two lines removed: end - 2. A
    // missing field is reported on the line that stands where it should be. A field line must
    // agree with the bytes of its block, so editing the field alone is refused.
    const Case cases[] = {
        {"another kind of file", [](auto& l) { l[0] = "<?xml version=\"1.0\"?>"; },
         "line 1: this is not an autopilot configuration file"},
        {"empty", [](auto& l) { l.clear(); },
         "line 1: this is not an autopilot configuration file"},
        {"newer version", [](auto& l) { l[0] = "Talvane Q autopilot configuration, version 2"; },
         "line 1: version 2 is newer than this station reads (up to 1)"},
        {"version not a number",
         [](auto& l) { l[0] = "Talvane Q autopilot configuration, version x"; },
         "line 1: the version is not a number"},
        {"field edited by hand", replace("27/2 safe_altitude_m ", "27/2 safe_altitude_m 120"),
         "line " + std::to_string(safe_alt) +
             ": safe_altitude_m of 27/2 general reads \"120\", but the block's bytes give \"100\""},
        {"bytes not hex", replace("block 27/2 ", "block 27/2 general " + hex.substr(0, 40) + "zz"),
         "line " + std::to_string(general) + ": the bytes of 27/2 general are not hex digits"},
        {"bytes cut short", replace("block 27/2 ", "block 27/2 general " + hex.substr(0, 40)),
         "line " + std::to_string(general) + ": 27/2 general has 20 bytes; it needs 21"},
        {"unknown block", replace("block 27/2 ", "block 27/5 general " + hex),
         "line " + std::to_string(general) + ": unknown block 27/5"},
        {"wrong name", replace("block 27/2 ", "block 27/2 generic " + hex),
         "line " + std::to_string(general) + ": block 27/2 is \"general\", not \"generic\""},
        {"block line without bytes", replace("block 27/2 ", "block 27/2 general"),
         "line " + std::to_string(general) +
             ": a block line is \"block <id> <name> <bytes in hex>\""},
        {"missing block",
         [](auto& l) {
             const int at = LineOf(l, "block 27/3 ");
             // Takes out two lines: the range runs from index at - 1 up to, but not including, at
             // + 1.
             l.erase(l.begin() + at - 1, l.begin() + at + 1);  // the block and its field
         },
         "line " + std::to_string(end - 2) + ": 27/3 mode_channel is missing"},
        {"missing field", [](auto& l) { l.erase(l.begin() + LineOf(l, "27/3 channel ") - 1); },
         "line " + std::to_string(channel + 1) + ": 27/3 mode_channel lacks its field channel"},
        {"field out of its block",
         [](auto& l) { l.insert(l.begin() + LineOf(l, "27/3 channel ") - 1, "27/4 mode Stable"); },
         "line " + std::to_string(channel + 1) + ": a field of 27/4 mode_switch outside its block"},
        {"block twice", [&](auto& l) { l.insert(l.begin() + channel - 1, good[general - 1]); },
         "line " + std::to_string(channel) + ": 27/2 general appears twice"},
        {"cut short", [](auto& l) { l.resize(l.size() - 5); },
         "line " + std::to_string(end - 5) +
             ": the file ends before its end line; it may have been cut short"},
        {"stray line", [](auto& l) { l.insert(l.begin() + 3, "speed 54"); },
         "line 4: expected a block, a field or the end, found \"speed 54\""},
        {"text after the end", [](auto& l) { l.push_back("block 27/3 mode_channel 04"); },
         "line " + std::to_string(end + 1) + ": text after the end line"},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so the damages do not add up.
        auto lines = good;
        c.edit(lines);
        const ConfigFileResult parsed = ParseConfigFile(Join(lines));
        EXPECT_FALSE(parsed.config.has_value()) << c.what;
        // The whole message is compared, line number included.
        EXPECT_EQ(parsed.error, c.error) << c.what;
    }
}

// Reads without translating line ends, so the comparison with the formatted text is byte for byte.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// WriteConfigFile returns nothing on success and a message on failure. ReadConfigFile puts the
// path in front of the parser's message, which has the line but not the file.
TEST(ConfigFileOnDisk, RoundTripAndRefusals) {
    test::TempFolder folder;
    const std::string path = folder.File("board.qcfg");
    ASSERT_EQ(WriteConfigFile(path, Saved()), std::nullopt);
    EXPECT_EQ(FileText(path), FormatConfigFile(Saved()));
    const ConfigFileResult read = ReadConfigFile(path);
    ASSERT_TRUE(read.config.has_value()) << read.error;
    EXPECT_EQ(*read.config, Saved());

    // A damaged file: the message names the file and the line.
    {
        // The braces close the stream, so the damaged text is on disk before it is read.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "Talvane Q autopilot configuration, version 1\nblock 27/2 general 00\n";
    }
    EXPECT_EQ(ReadConfigFile(path).error,
              "\"" + path + "\", line 2: 27/2 general has 1 bytes; it needs 21");

    // Only regular files are read; a failed write leaves the old file whole.
    const std::string fifo = folder.File("pipe.qcfg");
    // A plain open of a FIFO would wait for a writer; the reader has to refuse it without waiting.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ConfigFileResult from_fifo = ReadConfigFile(fifo);
    EXPECT_FALSE(from_fifo.config.has_value());
    EXPECT_NE(from_fifo.error.find(fifo), std::string::npos) << from_fifo.error;
    const std::string before = FileText(path);
    // Two targets that cannot be written: a file in a folder that does not exist, and the folder
    // itself.
    EXPECT_TRUE(WriteConfigFile(folder.File("missing/board.qcfg"), Saved()).has_value());
    EXPECT_TRUE(WriteConfigFile(folder.path().string(), Saved()).has_value());
    // The file still holds the damaged text from above; the failed writes next to it have not
    // touched it.
    EXPECT_EQ(FileText(path), before);
}

TEST(ConfigCompare, ListsTheFieldsThatDiffer) {
    TConfigMemory board = BoardMemory();
    Bytes general = kGeneralBytes;
    general[10] = 120;   // safe altitude
    // The byte holds two fields: the low part goes from 1 to 3 for the vibration level, and bit 7
    // is the stop flag. Two changed bytes therefore give three differences.
    general[11] = 0x83;  // vibration "Extreme", MAG auto-adjust stopped
    board.Store(kGeneral, general);
    Bytes reserved_only = kGeneralBytes;
    const TConfigSnapshot file = Saved();

    // The board comes first and the file second; DifferenceText prints the values in that order.
    auto differences = CompareConfigs(SnapshotOf(board, SavedBlockKeys()), file);
    ASSERT_EQ(differences.size(), 3u);
    EXPECT_EQ(DifferenceText(differences[0]), "27/2 general, safe_altitude_m: board 120, file 100");
    EXPECT_EQ(DifferenceText(differences[1]),
              "27/2 general, vibration_level: board Extreme, file Medium");
    // The second argument replaces the word "board", for values read again from the board.
    EXPECT_EQ(DifferenceText(differences[2], "reads back"),
              "27/2 general, stop_mag_auto_adjust: reads back yes, file no");

    // Bytes that no field shows, and a block saved as bytes only.
    reserved_only[2] = 7;
    // Starts again from the unchanged memory, so the altitude and vibration differences are gone.
    board = BoardMemory();
    board.Store(kGeneral, reserved_only);
    Bytes pan(BlockSize(kPan), 0);
    board.Store(kPan, pan);
    differences = CompareConfigs(SnapshotOf(board, SavedBlockKeys()), file);
    // The count is left open because this test does not fix how many entries the pan block gives;
    // its key must be on the last one.
    ASSERT_GE(differences.size(), 2u);
    EXPECT_EQ(differences[0].field, "bytes");
    EXPECT_EQ(differences[0].board, "36960700810100F400006401005A1E5A08982D1E1E");
    EXPECT_EQ(differences.back().key, kPan);

    EXPECT_TRUE(CompareConfigs(SnapshotOf(BoardMemory(), SavedBlockKeys()), file).empty());
}

// The first snapshot is the board as it is and the second the wanted state. The packets carry the
// wanted bytes, channel {4} and the pan bytes 0x10 to 0x17, and the blocks that already match are
// not sent.
TEST(ConfigRestore, WritesOnlyTheBlocksThatDiffer) {
    TConfigMemory board = BoardMemory();
    board.Store(kChannel, Bytes{9});
    board.Store(kPan, Bytes(8, 0));
    const auto packets = RestorePackets(SnapshotOf(board, SavedBlockKeys()), Saved());
    const Bytes pan_write = {28, 11, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    EXPECT_EQ(packets, (std::vector<ConfigPacket>{{27, 3, 4}, pan_write}));
}

// The collector waits for reports that arrive after it was made, so its creation has to come
// before the reports it should count. One request, {28, 15, 55}, serves both camera blocks, so
// four keys need three requests.
TEST(ConfigRestore, CollectsEachBlockReportedAgain) {
    TConfigMemory memory = BoardMemory();  // old reports do not count
    TBlockCollector collector(memory, {kGeneral, kTracker, kPan, {BlockFamily::kCamera, 2}});
    EXPECT_EQ(collector.Requests(), (std::vector<ConfigPacket>{{155, 2}, {155, 10}, {28, 15, 55}}));
    EXPECT_FALSE(collector.Complete());
    // The same bytes as before: a block counts as reported even when its contents have not
    // changed.
    memory.Store(kGeneral, kGeneralBytes);
    memory.Store(kPan, Bytes(8, 1));
    EXPECT_EQ(BlockListText(collector.Missing()), "27/10 tracker, 28/2 camera_tilt");
    memory.Store(kTracker, Bytes(11, 2));
    memory.Store({BlockFamily::kCamera, 2}, Bytes(8, 3));
    EXPECT_TRUE(collector.Complete());
    const TConfigSnapshot got = collector.Snapshot();
    ASSERT_EQ(got.blocks.size(), 4u);
    // The snapshot has the newly reported pan bytes, not those in memory when the collector was
    // made.
    EXPECT_EQ(got.Find(kPan)->raw, Bytes(8, 1));
}

// Holds for each registry entry what the rest relies on: a known size, a request that can be sent,
// and names that fit the file's format.
TEST(ConfigRegistry, EverySavedBlockIsKeptByTheLink) {
    for (const ConfigBlockInfo& info : ConfigBlocks()) {
        EXPECT_GT(BlockSize(info.key), 0u) << info.name;
        // A block line is split at blanks into id, name and bytes, so a blank inside the name
        // would shift the bytes.
        EXPECT_EQ(std::string(info.name).find(' '), std::string::npos) << info.name;
        EXPECT_FALSE(BlockRequest(info.key).empty()) << info.name;
        // Field names have no blanks, so the file's lines split cleanly.
        const Bytes raw(BlockSize(info.key), 0xA5);
        for (const FieldText& f : DescribeFields(info, raw)) {
            EXPECT_FALSE(f.name.empty()) << info.name;
            EXPECT_EQ(f.name.find(' '), std::string::npos) << info.name << " " << f.name;
        }
    }
    EXPECT_EQ(ConfigFileVersion(), 1);
    // The take-off and landing family is written as its number alone, without a slash and an id.
    EXPECT_EQ(BlockKeyText({BlockFamily::kAtol, 0}), "43");
}

// A configuration request is 155 (27 + 128) and the block id; the ATOL request is 171 (43 + 128)
// alone. The camera family differs: its request is {28, 15, 55}, and a write puts 10 plus the id
// behind the 28.
TEST(ConfigRegistry, RequestsAndWritesOfEachFamily) {
    // Three bytes are not the real length of these blocks; BlockWrite puts its prefix in front of
    // whatever it is given.
    const Bytes raw = {1, 2, 3};
    const std::pair<ConfigPacket, ConfigPacket> cases[] = {
        {BlockRequest(kGeneral), {155, 2}},
        {BlockWrite(kChannel, Bytes{4}), {27, 3, 4}},
        {BlockRequest(kPan), {28, 15, 55}},
        {BlockWrite({BlockFamily::kCamera, 0}, raw), {28, 10, 1, 2, 3}},
        {BlockWrite({BlockFamily::kCamera, 3}, raw), {28, 13, 1, 2, 3}},
        {BlockRequest({BlockFamily::kAtol, 0}), {171}},
        {BlockWrite({BlockFamily::kAtol, 0}, raw), {43, 1, 2, 3}},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace sky::console
