// The airframe record: its 86-byte image, the presets, the matrix and name
// rules of the tab's controls, and ".airframe" files of every size.
#include "config/airframe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <numeric>

#include "config/airframe_file.h"
#include "config/airframe_presets.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

// Gives the encoded record as a vector, so it compares directly with hand-written byte lists and
// can be cut into slices.
Bytes Image(const TAirframe& record) {
    const TAirframeBytes bytes = EncodeAirframe(record);
    return Bytes(bytes.begin(), bytes.end());
}

// Every byte different, so a field read from the wrong offset shows.
TAirframeBytes Counting() {
    TAirframeBytes bytes;
    // Byte i holds 0x80 + i, and 85 is the last index, so the values run from 0x80 to 0xD5 without
    // wrapping. Bit 7 is set in each of them, which also makes the signed fields come out
    // negative.
    std::iota(bytes.begin(), bytes.end(), uint8_t{0x80});
    return bytes;
}

// The expected value of a field is 0x80 plus its offset: the flags at byte 10 read 0x8A, the trims
// start at byte 12 with 0x8C, and the matrix starts at byte 22 with 0x96. Encoding the record
// again must give the same bytes, so both directions use one layout.
TEST(Airframe, ImageFieldsAtTheirOffsets) {
    const TAirframe record = *DecodeAirframe(Counting());
    EXPECT_EQ(record.name[0], 0x80);
    EXPECT_EQ(record.name[9], 0x89);
    EXPECT_EQ(record.flags, 0x8A);
    EXPECT_EQ(record.alt_functions, 0x8B);
    EXPECT_EQ(record.trims[0], static_cast<int8_t>(0x8C));
    EXPECT_EQ(record.trims[7], static_cast<int8_t>(0x93));
    // Bytes 20 and 21 hold 0x94 and 0x95; the low byte comes first, hence 0x9594.
    EXPECT_EQ(record.neutral, 0x9594);  // little-endian
    EXPECT_EQ(record.matrix[0][0], static_cast<int8_t>(0x96));
    EXPECT_EQ(record.matrix[0][7], static_cast<int8_t>(0x9D));  // input In 8 of M1
    // A motor's row is eight bytes long, so M2 starts at 22 + 8 = 30, which holds 0x9E.
    EXPECT_EQ(record.matrix[1][0], static_cast<int8_t>(0x9E));  // Roll of M2
    EXPECT_EQ(record.matrix[7][7], static_cast<int8_t>(0xD5));
    EXPECT_EQ(EncodeAirframe(record), Counting());
}

TEST(Airframe, ShortImageIsRefused) {
    const TAirframeBytes bytes = Counting();
    // One byte short of the 86 is already too little; the decoder returns no record instead of
    // filling the rest with zeros.
    EXPECT_FALSE(DecodeAirframe(std::span(bytes).first(85)));
    EXPECT_FALSE(DecodeAirframe({}));
}

// Both accessors cut two-bit values out of a packed number, lowest bits first. AltFunction counts
// from input 5, while Neutral counts motors from zero.
TEST(Airframe, FieldAccessors) {
    TAirframe record;
    record.alt_functions = 0b11'10'01'00;  // In 8 script, In 7 flaps, In 6 camera, In 5 RC
    // Read from the right: M1 is 01 = 1, M2 is 10 = 2, the next four are 0, M7 is 1 and M8 is 2.
    record.neutral = 0b10'01'00'00'00'00'10'01;
    const int functions[] = {0, 1, 2, 3};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(record.AltFunction(5 + k), functions[k]);
    const int neutral[] = {1, 2, 0, 0, 0, 0, 1, 2};
    for (int m = 0; m < 8; ++m) EXPECT_EQ(record.Neutral(m), neutral[m]) << m;
}

// Builds the expected image by hand, independent of the encoder under test. A row gives just the
// first four inputs; inputs 5 to 8, the trims, the input functions and any motor without a row
// stay zero. The name must fit in ten characters, since the copy does not clip it and would run on
// into the flags.
Bytes PresetBytes(std::string_view name, uint8_t flags, uint16_t neutral,
                  const std::vector<std::array<int8_t, 4>>& rows) {
    Bytes bytes(airframe::kSize, 0);
    std::fill_n(bytes.begin(), 10, ' ');
    std::copy(name.begin(), name.end(), bytes.begin());
    bytes[10] = flags;
    bytes[20] = static_cast<uint8_t>(neutral);
    bytes[21] = static_cast<uint8_t>(neutral >> 8);
    for (size_t m = 0; m < rows.size(); ++m) {
        // The cell of motor m and input i is at 22 + 8 * m + i; yaw (i = 3) of M8 (m = 7) lands on
        // byte 81.
        for (size_t i = 0; i < 4; ++i) bytes[22 + 8 * m + i] = static_cast<uint8_t>(rows[m][i]);
    }
    return bytes;
}

// The item text and the name inside the record are separate things: item 14 reads "Octo X", but
// its record is named "Empty" and has no mix at all.
TEST(AirframePresets, WholeImagesOfSelectedPresets) {
    struct Case {
        int index;
        const char* item;
        Bytes image;
    };
    // The neutral word has two bits per motor. Tricopter's 0x4000 is bit 14, so M8 has the value
    // 1; Bicopter's 0x500 is bits 8 and 10, so M5 and M6 have it; Plane's 0x45 gives it to M1, M2
    // and M4. An empty row {} is four zeros and keeps the later motors in their places.
    const Case cases[] = {
        {14, "Octo X", PresetBytes("Empty", 7, 0, {})},
        {11, "Hexa X",
         PresetBytes("HexaX", 7, 0,
                     {{50, 87, 100, -100},
                      {-50, -87, 100, 100},
                      {-50, 87, 100, 100},
                      {50, -87, 100, -100},
                      {-100, 0, 100, -100},
                      {100, 0, 100, 100}})},
        {0, "Classic Plane",
         PresetBytes("Plane", 0, 0x45,
                     {{100, 0, 0, 0}, {0, 100, 0, 0}, {0, 0, 100, 0}, {0, 0, 0, 100}})},
        {4, "Tricopter",
         PresetBytes("Tricopter", 3, 0x4000,
                     {{0, -100, 100, 0},
                      {86, 50, 100, 0},
                      {-86, 50, 100, 0},
                      {},
                      {},
                      {},
                      {},
                      {0, 0, 0, 120}})},
        {8, "Quad X VariPitch",
         PresetBytes("QuadX VP", 5, 0x55,
                     {{100, 100, 0, -100},
                      {-100, -100, 0, -100},
                      {-100, 100, 0, 100},
                      {100, -100, 0, 100},
                      {0, 0, 100, 0},
                      {0, 0, 100, 0},
                      {0, 0, 100, 0},
                      {0, 0, 100, 0}})},
        {3, "Bicopter",
         PresetBytes(
             "Bicopter", 3, 0x500,
             {{100, 0, 100, 0}, {-100, 0, 100, 0}, {}, {}, {0, 50, 0, 50}, {0, -50, 0, 50}})},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(AirframePresetItems()[c.index], c.item);
        EXPECT_EQ(Image(*AirframePreset(c.index)), c.image) << c.item;
    }
}

TEST(AirframePresets, EveryPresetKeepsTheCommonRules) {
    // Indexed by preset number, so a new preset needs its entry here at the same position.
    const uint8_t flags[] = {0, 0, 0, 3, 3, 3, 3, 3, 5, 5, 3, 7, 7, 7, 7, 7, 7};
    for (int p = 0; p < kAirframePresetCount; ++p) {
        const TAirframe record = *AirframePreset(p);
        EXPECT_EQ(record.flags, flags[p]) << p;
        EXPECT_EQ(record.alt_functions, 0) << p;
        EXPECT_EQ(record.trims, (std::array<int8_t, 8>{})) << p;
        EXPECT_NE(record.name[0], ' ') << p;
        for (const auto& row : record.matrix) {
            // Columns 4 to 7 are inputs In 5 to In 8; a preset mixes just the first four.
            for (int i = 4; i < 8; ++i) EXPECT_EQ(row[i], 0) << p;
        }
    }
    // Preset numbers run from 0 to the count minus one; the number on either side of that range
    // gives no record.
    EXPECT_FALSE(AirframePreset(-1));
    EXPECT_FALSE(AirframePreset(kAirframePresetCount));
}

// Edits a few bytes of a known preset and looks up the matching fields. The raw bytes are
// described directly, without building a record first.
TEST(AirframeFields, EveryByteOfTheSavedRecordIsNamed) {
    Bytes raw = Image(*AirframePreset(4));  // Tricopter
    raw[0] = 0xC0;                          // "А", a name byte of code page 1251
    raw[11] = 0b10'00'00'01;
    // 0x88 is -120 as a signed byte, so this checks that trims are printed with their sign.
    raw[12] = 0x88;
    const std::vector<FieldText> fields = DescribeAirframe(raw);
    // The name and the flags, four input functions, a trim and a neutral for each of eight motors,
    // then 64 mix cells. Trim and neutral alternate by motor, so trim_m1 is field 6, neutral_m1 is
    // field 7 and neutral_m8 is field 21.
    ASSERT_EQ(fields.size(), 2u + 4 + 16 + 64);
    const std::pair<size_t, FieldText> checks[] = {
        {0, {"name", "Аricopter "}},
        {1, {"flags", "3"}},
        {2, {"in5_function", "1"}},
        {5, {"in8_function", "2"}},
        {6, {"trim_m1", "-120"}},
        {7, {"neutral_m1", "0"}},
        {21, {"neutral_m8", "1"}},
        {22, {"mix_m1_roll", "0"}},
        {23, {"mix_m1_pitch", "-100"}},
        {85, {"mix_m8_in8", "0"}},
        {22 + 7 * 8 + 3, {"mix_m8_yaw", "120"}},
    };
    for (const auto& [index, field] : checks) EXPECT_EQ(fields[index], field) << index;
    const ConfigBlockInfo* info = FindConfigBlock({BlockFamily::kConfig, 60});
    ASSERT_NE(info, nullptr);
    // The registry entry for this block must lead to the same description as the direct call.
    EXPECT_EQ(DescribeFields(*info, raw), fields);
    EXPECT_TRUE(DescribeAirframe(std::span(raw).first(85)).empty());
}

// A view known to convert, so a test that spoils or changes one cell sees the effect of that cell
// alone.
TAirframeView FilledView() {
    TAirframeView view = AirframeView(*AirframePreset(6));
    view.name = "Quad";
    return view;
}

// Leading blanks and a plus sign are accepted, and an empty cell counts as 0. The way back is not
// symmetric: a zero is shown as an empty cell, and "300" (0x12C) comes back as "44" (0x2C).
TEST(AirframeView, MatrixCellsBecomeSignedBytes) {
    TAirframeView view = FilledView();
    view.cells[0] = {"-120", "0", "", "120", " 5", "+3", "300", "-1"};
    const TAirframe record = *AirframeFromView(view);
    const Bytes image = Image(record);
    const Bytes row(image.begin() + 22, image.begin() + 30);
    EXPECT_EQ(row, (Bytes{0x88, 0, 0, 120, 5, 3, 0x2C, 0xFF}));  // 300 keeps its low byte
    const TAirframeView shown = AirframeView(record);
    EXPECT_EQ(shown.cells[0],
              (std::array<std::string, 8>{"-120", "", "", "120", "5", "3", "44", "-1"}));
}

TEST(AirframeView, NoWholeNumberInTheMatrixRefusesTheRecord) {
    for (const char* bad : {"1.5", "abc", "1,5", "-", "5%"}) {
        TAirframeView view = FilledView();
        // The last cell of the last row, so a conversion that stopped checking early would be
        // noticed.
        view.cells[7][7] = bad;
        EXPECT_FALSE(AirframeFromView(view)) << bad;
    }
    EXPECT_TRUE(MatrixCellMeansZero(""));
    EXPECT_TRUE(MatrixCellMeansZero("0"));
    // This check goes by the text, not by the value: "00" converts to 0 but is not one of the two
    // spellings that mean zero.
    EXPECT_FALSE(MatrixCellMeansZero("00"));
    EXPECT_EQ(MatrixCellValue("00"), 0);
}

// Packs each kind of control into its bits and unpacks it again. Two things do not return as
// given: the missing selection -1 comes back as 0, and the name comes back padded with blanks to
// ten characters.
TEST(AirframeView, ControlsPackedAsTheRecord) {
    TAirframeView view;
    view.frame_type = 1;
    view.fast_high = true;
    view.alt_functions = {3, 2, -1, 1};  // no selection counts as RC input
    view.trims = {-127, 127, 0, 1, -1, 0, 0, 5};
    view.neutral = {2, 1, 0, 0, 0, 0, 0, 2};
    view.name = "MyModel1";
    const TAirframe record = *AirframeFromView(view);
    EXPECT_EQ(record.flags, 5);
    EXPECT_EQ(record.alt_functions, 0b01'00'10'11);
    EXPECT_EQ(record.trims, (std::array<int8_t, 8>{-127, 127, 0, 1, -1, 0, 0, 5}));
    // M1 = 2 gives binary 10, M2 = 1 adds 0100, and M8 = 2 sets bit 15: 0x0002 + 0x0004 + 0x8000 =
    // 0x8006.
    EXPECT_EQ(record.neutral, 0x8006);
    EXPECT_EQ(std::string(record.name.begin(), record.name.end()), "MyModel1  ");

    const TAirframeView shown = AirframeView(record);
    EXPECT_EQ(shown.frame_type, 1);
    EXPECT_FALSE(shown.fast_low);
    EXPECT_TRUE(shown.fast_high);
    EXPECT_EQ(shown.alt_functions, (std::array<int, 4>{3, 2, 0, 1}));
    EXPECT_EQ(shown.trims, view.trims);
    EXPECT_EQ(shown.neutral, view.neutral);
    EXPECT_EQ(shown.name, "MyModel1  ");
}

// Trailing blanks are part of the shown text; a zero byte ends it, so the "c" behind the zero is
// dropped.
TEST(AirframeName, ShownThroughCodePage1251) {
    const std::pair<Bytes, std::string> cases[] = {
        {{'P', 'l', 'a', 'n', 'e', ' ', ' ', ' ', ' ', ' '}, "Plane     "},
        {{0xCA, 0xE2, 0xE0, 0xE4, 0x80, ' ', ' ', ' ', ' ', ' '}, "КвадЂ     "},
        {{'A', 'b', 0, 'c', 0, 0, 0, 0, 0, 0}, "Ab"},  // ends at the first zero
        {Bytes(10, 0), ""},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(AirframeNameText(bytes), text);
}

// Text to bytes is narrower than bytes to text: Cyrillic letters can be shown but are stored as
// blanks. One character takes one place however many UTF-8 bytes it has, so the "1" of "Квад1"
// lands at index 4. The result is filled up with blanks or cut to ten. The literal with the
// four-byte character is split because "b" is a hex digit and would otherwise join the escape
// before it.
TEST(AirframeName, CharactersBeyond0x80BecomeBlanks) {
    using Name = std::array<uint8_t, 10>;
    const std::pair<std::string, Name> cases[] = {
        {"Quad", {'Q', 'u', 'a', 'd', ' ', ' ', ' ', ' ', ' ', ' '}},
        {"Квад1", {' ', ' ', ' ', ' ', '1', ' ', ' ', ' ', ' ', ' '}},
        {"Ђ€x", {0x80, ' ', 'x', ' ', ' ', ' ', ' ', ' ', ' ', ' '}},  // Ђ is 0x80 itself
        {"0123456789AB", {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}},
        {"a\xF0\x9F\x98\x80"
         "b",
         {'a', ' ', 'b', ' ', ' ', ' ', ' ', ' ', ' ', ' '}},
        {"\xC3", {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}},  // cut short
    };
    for (const auto& [text, name] : cases) EXPECT_EQ(AirframeNameBytes(text), name) << text;
}

// ".airframe" files.

class AirframeFileTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = folder_.File(name);
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // Returns no bytes for a file that cannot be opened, so callers compare the result with known
    // contents.
    Bytes Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // GoogleTest builds a new fixture object for each test, so tests do not see each other's
    // files.
    test::TempFolder folder_;
};

// The six board bytes are nonzero up to the last and differ from one another, so a lost or swapped
// byte would show.
TAirframeFile SampleFile() {
    TAirframeFile file;
    file.airframe = EncodeAirframe(*AirframePreset(11));
    file.board_config = {0x0B, 150, 29, 100, 1, 0};
    return file;
}

// An empty string from WriteAirframeFile means success. The file has no header: 86 record bytes
// and 6 board bytes make 92, and that length is what the reader goes by.
TEST_F(AirframeFileTest, SavedFileIsRecordThenBoardConfigAndLoadsBack) {
    const std::string path = folder_.File("hexa.airframe");
    ASSERT_EQ(WriteAirframeFile(path, SampleFile()), "");
    const Bytes bytes = Contents(path);
    ASSERT_EQ(bytes.size(), 92u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 86), Image(*AirframePreset(11)));
    EXPECT_EQ(Bytes(bytes.begin() + 86, bytes.end()), (Bytes{0x0B, 150, 29, 100, 1, 0}));
    const auto loaded = ReadAirframeFile(path);
    ASSERT_TRUE(std::holds_alternative<TAirframeFile>(loaded));
    EXPECT_EQ(std::get<TAirframeFile>(loaded), SampleFile());
}

TEST_F(AirframeFileTest, AnyOtherSizeIsAnInvalidVersion) {
    // 86 is a record without the board bytes, 6 the board bytes without a record, and 91 and 93
    // are the neighbours of the right size.
    for (size_t size : {0, 6, 86, 91, 93, 184, 4096}) {
        const std::string path = Write("f.airframe", Bytes(size, 0x11));
        const auto loaded = ReadAirframeFile(path);
        ASSERT_TRUE(std::holds_alternative<std::string>(loaded)) << size;
        EXPECT_EQ(std::get<std::string>(loaded), "Invalid file version!") << size;
        EXPECT_FALSE(DecodeAirframeFile(Bytes(size, 0x11))) << size;
    }
}

TEST_F(AirframeFileTest, MissingFileFolderOrFifoCannotBeOpened) {
    // Opening a FIFO for reading normally waits until a writer appears, so a reader that simply
    // opened it would hang this test.
    const std::string fifo = folder_.File("fifo.airframe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path :
         {folder_.File("missing.airframe"), folder_.path().string(), fifo}) {
        const auto loaded = ReadAirframeFile(path);
        ASSERT_TRUE(std::holds_alternative<std::string>(loaded)) << path;
        // rfind from position 0 tests for a prefix; what follows the line break may differ from
        // case to case.
        EXPECT_EQ(std::get<std::string>(loaded).rfind("File open error!\n", 0), 0u) << path;
    }
}

TEST_F(AirframeFileTest, FailedSaveIsReportedAndKeepsTheOldFile) {
    // As long as a real file but with different bytes, so even a partly replaced file would be
    // noticed.
    const Bytes old(92, 0x5A);
    const std::string path = Write("model.airframe", old);
    std::string error;
    {
        test::FileSizeLimit limit(50);  // the write fails part way, as on a full disk
        error = WriteAirframeFile(path, SampleFile());
    }
    EXPECT_NE(error.find("Cannot write file"), std::string::npos) << error;
    EXPECT_EQ(Contents(path), old);
    // The one entry is the old file: a failed save leaves no partial or temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1);

    const std::string no_folder = folder_.File("none/model.airframe");
    EXPECT_NE(WriteAirframeFile(no_folder, SampleFile()).find("Cannot create file"),
              std::string::npos);
}

}  // namespace
}  // namespace sky::console
