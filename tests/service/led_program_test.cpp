// The LED program image: steps inserted and cleared, the limits, the list
// lines, the board's block and ".led" files, well-formed or not.
#include "service/led_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

// The empty image is seven header bytes and one zero end word for each of the four sequences: 7 +
// 4 * 2 = 15. Byte 0 holds the length, bytes 2 to 5 the offsets where the sequences start, and the
// steps follow from byte 7 as two-byte words, high byte first.
const Bytes kEmpty = {15, 0, 7, 9, 11, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0};

Bytes Image(const TLedProgram& program) {
    return Bytes(program.Bytes().begin(), program.Bytes().end());
}

TLedProgram Empty() {
    TLedProgram program;
    program.Reset();
    return program;
}

// A program with `steps` one-unit steps spread over the four sequences.
TLedProgram WithSteps(int steps) {
    // Sequences are filled in turn, so seven steps are spread 2, 2, 2, 1. The word 0x1001 is LED 1
    // for one unit.
    TLedProgram program = Empty();
    for (int i = 0; i < steps; ++i) EXPECT_TRUE(program.Insert(1 + i % 4, 0x1001));
    return program;
}

// Inserting into sequence 2 puts the word 0x5005 before that sequence's end word. Its own start
// stays at 9, while the starts behind it move on by two, 11 to 13 and 13 to 15, and the length
// grows from 15 to 17. Clear has to undo all of this, down to the same bytes as before.
TEST(LedProgram, OneStepThenClearAgain) {
    TLedProgram program = Empty();
    EXPECT_EQ(Image(program), kEmpty);
    ASSERT_TRUE(program.Insert(2, *LedStep(5, {true, false, true, false})));
    EXPECT_EQ(Image(program), (Bytes{17, 0, 7, 9, 13, 15, 0, 0x00, 0x00, 0x50, 0x05, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(program.Steps(2), (std::vector<uint16_t>{0x5005}));
    EXPECT_TRUE(program.Steps(1).empty());
    program.Clear(2);
    EXPECT_EQ(Image(program), kEmpty);
}

TEST(LedProgram, EverySequenceKeepsItsStepsInOrderAndClearsAlone) {
    for (int cleared = 1; cleared <= 4; ++cleared) {
        TLedProgram program = Empty();
        for (int k = 1; k <= 4; ++k) {
            // Sequence k gets k steps, each word naming its sequence and position: 0x0302 is the
            // second step of sequence 3. A word that ends up in the wrong place is thus
            // recognised, and none is zero, which would read as an end word.
            for (uint16_t i = 1; i <= k; ++i) program.Insert(k, uint16_t(k << 8 | i));
        }
        EXPECT_EQ(program.length(), 15 + 2 * 10);
        // CheckLedImage returns the reason for a refusal, so an empty result means a well-formed
        // image.
        EXPECT_FALSE(CheckLedImage(program.Bytes()));
        program.Clear(cleared);
        EXPECT_FALSE(CheckLedImage(program.Bytes())) << cleared;
        // The four sequences hold 1 + 2 + 3 + 4 = 10 steps, and clearing sequence k removes k of
        // them. For k = 3 that leaves 15 + 2 * 7 = 29 bytes.
        EXPECT_EQ(program.length(), 15 + 2 * (10 - cleared));
        for (int k = 1; k <= 4; ++k) {
            std::vector<uint16_t> want;
            if (k != cleared) {
                for (uint16_t i = 1; i <= k; ++i) want.push_back(uint16_t(k << 8 | i));
            }
            EXPECT_EQ(program.Steps(k), want) << cleared << " " << k;
        }
    }
}

// The longest program that can be written has 115 steps: no step is added
// to it, nor to a longer one loaded from elsewhere.
TEST(LedProgram, StepLimit) {
    // 115 steps take 15 + 2 * 115 = 245 bytes. TooLong is still false here although CanAdd already
    // is: the first judges the program as it stands, the second the program with one more step.
    TLedProgram longest = WithSteps(115);
    EXPECT_EQ(longest.length(), 245);
    EXPECT_FALSE(longest.TooLong());
    EXPECT_FALSE(longest.CanAdd());
    EXPECT_FALSE(longest.Insert(3, 0x1001));
    EXPECT_EQ(Image(longest), Image(WithSteps(115)));
    EXPECT_TRUE(WithSteps(114).CanAdd());

    // Sequence 1 runs from byte 7 over 116 * 2 bytes of steps and its end word, so sequence 2
    // starts at 7 + 232 + 2 = 241. The eight zeros added last are the four end words, which makes
    // 247 bytes in all. Load accepts such an image because it is well-formed; only extending it is
    // refused.
    Bytes full = {247, 0, 7, 241, 243, 245, 0};  // 116 steps in sequence 1
    for (int i = 0; i < 116; ++i) full.insert(full.end(), {0x10, 0x01});
    full.insert(full.end(), 8, 0);
    TLedProgram loaded = Empty();
    ASSERT_FALSE(loaded.Load(full));
    EXPECT_TRUE(loaded.TooLong());
    EXPECT_FALSE(loaded.Insert(1, 0x1001));
    EXPECT_EQ(Image(loaded), full);
}

TEST(LedProgram, StepTimes) {
    struct Case {
        const char* text;
        std::optional<int64_t> units;
    };
    const Case cases[] = {
        {"0.1", 5},         {"0.58", 29},          {"20", 1000},
        {" 0.02 ", 1},      {"81.9", 4095},        {"81.91", 4095},
        {"0.019", 0},       {"0.039", 1},          {"-0.03", -1},
        {"2e1", 1000},      {"1e30", INT64_MAX},   {"-1e30", INT64_MIN},
        {"1e-200", 0},      {"1e200", INT64_MAX},  {"abc", std::nullopt},
        {"", std::nullopt}, {"nan", std::nullopt}, {"0,5", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(LedUnits(c.text), c.units) << c.text;
}

// The low 12 bits hold the duration and the top four the LEDs, LED 1 at 0x1000 up to LED 4 at
// 0x8000. Five units with LED 1 and LED 3 give 0x0005 + 0x1000 + 0x4000 = 0x5005. This leaves 1 to
// 4095 as the usable durations.
TEST(LedProgram, StepWords) {
    struct Case {
        int64_t units;
        std::array<bool, 4> leds;
        std::optional<uint16_t> word;
    };
    const Case cases[] = {
        {5, {true, false, true, false}, 0x5005},
        {1000, {false, false, false, false}, 1000},
        {1, {false, false, false, true}, 0x8001},
        {4095, {true, true, true, true}, 0xFFFF},
        {0, {true, false, false, false}, std::nullopt},  // would end the sequence
        {-1, {false, false, false, false}, std::nullopt},
        {4096, {false, false, false, false}, std::nullopt},  // would spill into the LEDs
        {INT64_MAX, {false, false, false, false}, std::nullopt},
        {INT64_MIN, {false, false, false, false}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(LedStep(c.units, c.leds), c.word) << c.units;
}

TEST(LedProgram, LineText) {
    const std::pair<uint16_t, const char*> cases[] = {
        {0x5005, "LED1 LED3 for 0.10sec"},
        {1000, "All off for 20.00sec"},
        {0xF041, "LED1 LED2 LED3 LED4 for 1.30sec"},
        {0x2043, "LED2 for 1.30sec"},
        {0x8FFF, "LED4 for 82.00sec"},
    };
    for (const auto& [word, text] : cases) EXPECT_EQ(LedStepText(word), text);
}

TEST(LedProgram, BoardBlocks) {
    // Sequence 1: LED 1 for 5 units, LED 2 for 16 units.
    const Bytes two_steps = {19,   0xC1, 7, 13, 15, 17, 1, 0x10, 5, 0x20,
                             0x10, 0,    0, 0,  0,  0,  0, 0,    0};
    struct Case {
        const char* name;
        Bytes block;
        bool taken;
    };
    // The length byte still says 19, so the three extra bytes lie outside the program and must not
    // reach the image.
    Bytes with_tail = two_steps;
    with_tail.insert(with_tail.end(), {1, 2, 3});
    const Case cases[] = {
        {"program", two_steps, true},
        {"bytes past the length are dropped", with_tail, true},
        {"no program", {255, 1, 2, 3}, false},
        {"empty", {}, false},
        {"shorter than its length", Bytes(two_steps.begin(), two_steps.end() - 1), false},
        {"no end word", {15, 0, 7, 9, 11, 13, 0, 0, 0, 0, 0, 0, 0, 0, 1}, false},
    };
    // Each case starts from the empty program, so whatever is not taken must leave exactly kEmpty
    // behind.
    for (const Case& c : cases) {
        TLedProgram program = Empty();
        const auto error = program.Receive(c.block);
        // Only the block that starts with 255 has four bytes, so its size is enough to pick it
        // out. Receive returns no error for it but leaves the program alone, which is why the
        // error and the image are checked separately.
        const bool ignored = c.block.size() == 4;  // 255 is silent, the rest are reported
        EXPECT_EQ(!error, c.taken || ignored) << c.name;
        EXPECT_EQ(Image(program), c.taken ? two_steps : kEmpty) << c.name;
    }
    TLedProgram program = Empty();
    program.Receive(two_steps);
    EXPECT_EQ(program.Steps(1), (std::vector<uint16_t>{0x1005, 0x2010}));
    // Mode, channel and channel use share byte 1. 0xC1 is binary 11 00 0001: mode 3, channel 0,
    // and bit 0 set for channel 0 in use. Byte 6 holds the enable bits, where bit 0 belongs to
    // sequence 1, as Enabled counts from 1 and ChannelUsed from 0.
    EXPECT_EQ(program.mode(), 3);
    EXPECT_EQ(program.channel(), 0);
    EXPECT_TRUE(program.ChannelUsed(0));
    EXPECT_TRUE(program.Enabled(1));
    EXPECT_FALSE(program.Enabled(2));
}

TEST(LedProgram, MalformedImagesAreRefused) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    Bytes too_big(256, 0);
    // The length byte agrees with the size here. The image is refused because 255 in that byte
    // means that there is no program.
    Bytes no_program(255, 0);
    no_program[0] = 255;
    // A bad start is reported under the sequence that it ends: in "start past the end" the fourth
    // start is 200, so sequence 3 is named. In the last case sequence 1 spans bytes 7 to 10, two
    // words, and the first of them is already zero. Steps behind an end word would never be
    // reached, so such an image is refused.
    const Case cases[] = {
        {"longer than 255", too_big, "longer than 255"},
        {"length 255", no_program, "without a program"},
        {"shorter than empty", {13, 0, 7, 9, 11, 13, 0, 0, 0, 0, 0, 0, 0}, "shorter"},
        {"length byte too big", {17, 0, 7, 9, 11, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "says 17"},
        {"length byte too small",
         {15, 0, 7, 9, 11, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "says 15"},
        {"first start", {15, 0, 9, 9, 11, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "byte 7"},
        {"starts out of order", {15, 0, 7, 9, 7, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "sequence 2"},
        {"odd start", {15, 0, 7, 10, 11, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "sequence 1"},
        {"start past the end", {15, 0, 7, 9, 11, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "sequence 3"},
        {"no end word", {15, 0, 7, 9, 11, 13, 0, 0, 0, 0, 5, 0, 0, 0, 0}, "Sequence 2 does not"},
        {"end word among steps",
         {17, 0, 7, 11, 13, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "Sequence 1 has an end word"},
    };
    for (const Case& c : cases) {
        const auto error = CheckLedImage(c.bytes);
        ASSERT_TRUE(error) << c.name;
        EXPECT_NE(error->find(c.reason), std::string::npos) << c.name << ": " << *error;
        // Three steps are in place beforehand, so a refused Load that emptied the program would be
        // noticed.
        TLedProgram program = WithSteps(3);
        const Bytes before = Image(program);
        EXPECT_TRUE(program.Load(c.bytes)) << c.name;
        EXPECT_EQ(Image(program), before) << c.name;
    }
}

// The all-zero image of program start lists nothing, and the first edit
// starts from the empty program.
TEST(LedProgram, NoProgramYetIsTreatedAsEmpty) {
    // Reset is left out on purpose, as this is the state before any program exists. Insert must
    // lay out the empty image first, which the length shows: 15 bytes and one step make 17.
    TLedProgram program;
    EXPECT_EQ(program.length(), 0);
    for (int k = 1; k <= 4; ++k) EXPECT_TRUE(program.Steps(k).empty());
    ASSERT_TRUE(program.Insert(4, 0x1001));
    EXPECT_EQ(program.length(), 17);
    EXPECT_EQ(program.Steps(4), (std::vector<uint16_t>{0x1001}));
}

TEST(LedProgram, Files) {
    test::TempFolder folder;
    TLedProgram program = Empty();
    const std::string path = folder.File("empty.led");
    ASSERT_FALSE(WriteLedFile(path, program));
    EXPECT_EQ(std::filesystem::file_size(path), 15u);

    // The seven steps must vanish when the empty file is read: loading replaces the program and
    // does not add to it.
    TLedProgram loaded = WithSteps(7);
    ASSERT_FALSE(ReadLedFile(path, loaded));
    EXPECT_EQ(Image(loaded), kEmpty);

    program = WithSteps(9);
    const std::string nine = folder.File("nine.led");
    ASSERT_FALSE(WriteLedFile(nine, program));
    ASSERT_FALSE(ReadLedFile(nine, loaded));
    EXPECT_EQ(Image(loaded), Image(program));

    // Refused files leave the program as it was.
    {
        std::ofstream big(folder.File("big.led"), std::ios::binary);
        // The first byte, 15, would pass as a length, so what gets this file refused is its size
        // of 300 bytes.
        big << std::string(300, '\x0f');
    }
    const struct {
        std::string path;
        const char* reason;
    } refused[] = {
        {folder.File("big.led"), "larger than 255"},
        {folder.File("missing.led"), "missing.led"},
        {folder.path().string(), ""},
    };
    // `loaded` still holds the nine steps read above, and every refusal has to leave them
    // untouched.
    for (const auto& r : refused) {
        const auto error = ReadLedFile(r.path, loaded);
        ASSERT_TRUE(error) << r.path;
        EXPECT_NE(error->find(r.reason), std::string::npos) << *error;
        EXPECT_EQ(Image(loaded), Image(program));
    }

    // The folder of this path does not exist and is not created by the write, which fails with an
    // error naming the file.
    const auto failed = WriteLedFile(folder.File("no/such/folder/x.led"), program);
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->find("x.led"), std::string::npos) << *failed;
}

}  // namespace
}  // namespace sky::console
