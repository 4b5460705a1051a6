#include "terminal/line_numbers.h"

#include <gtest/gtest.h>

#include "terminal/script_options.h"

namespace sky::console {
namespace {

TEST(LineNumbers, RemoveTakesBlanksDigitsAndOneBlank) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"  10 PRINT X", u"PRINT X"},
        {u"20  GOTO 10", u" GOTO 10"},
        {u"123", u""},
        {u"PRINT 5", u"PRINT 5"},
        {u"", u""},
        {u"   ", u"   "},
        {u"10PRINT", u"PRINT"},
        {u"7 ", u""},
        {u" x10", u" x10"},
        {u"\t10 A", u"\t10 A"},  // only blanks are passed over
    };
    for (const auto& [line, without] : cases) {
        EXPECT_EQ(RemoveLineNumber(line), without) << std::string(line.begin(), line.end());
    }
}

// Positions count CR LF as two: "ab" is 0-1, its break 2-3, "cde" 4-6, its
// break 7-8, "f" 9.
TEST(LineNumbers, AffectedLinesOfASelection) {
    const ScriptLines lines = {u"ab", u"cde", u"f"};
    struct Case {
        size_t start, length;
        LineRange range;
    };
    const Case cases[] = {
        {0, 0, {0, 3}},                                     // no selection: all lines
        {7, 0, {0, 3}},  {0, 1, {0, 1}},   {1, 2, {0, 1}},  // into the break, not across it
        {1, 3, {0, 2}},                   // to the start of the next line takes it in
        {4, 3, {1, 1}},  {2, 1, {0, 1}},  // from the end of a line
        {3, 1, {1, 1}},                   // from inside a break: the next line
        {0, 10, {0, 3}}, {5, 100, {1, 2}}, {50, 1, {0, 0}},  // beyond the text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AffectedLines(lines, c.start, c.length), c.range) << c.start << "+" << c.length;
    }
    EXPECT_EQ(AffectedLines({}, 0, 0), (LineRange{0, 0}));
}

TEST(LineNumbers, InsertNumbersAllLinesAndMovesTheStartOn) {
    ScriptLines lines = {u"PRINT A", u"", u"GOTO 100"};
    LineNumbering numbering{100, 5};
    InsertLineNumbers(lines, {0, 3}, numbering);
    EXPECT_EQ(lines, (ScriptLines{u"100 PRINT A", u"105 ", u"110 GOTO 100"}));
    EXPECT_EQ(numbering.start, 115);
    // Numbered lines get new numbers, not a second one.
    numbering = {10, 10};
    InsertLineNumbers(lines, {0, 3}, numbering);
    EXPECT_EQ(lines, (ScriptLines{u"10 PRINT A", u"20 ", u"30 GOTO 100"}));
    EXPECT_EQ(numbering.start, 40);
}

TEST(LineNumbers, InsertAndRemoveTouchOnlyTheRange) {
    ScriptLines lines = {u"5 A", u"B", u"C", u"9 D"};
    LineNumbering numbering{1, 1};
    InsertLineNumbers(lines, {1, 2}, numbering);
    EXPECT_EQ(lines, (ScriptLines{u"5 A", u"1 B", u"2 C", u"9 D"}));
    RemoveLineNumbers(lines, {2, 5});  // a range past the end stops at the last line
    EXPECT_EQ(lines, (ScriptLines{u"5 A", u"1 B", u"C", u"D"}));
}

TEST(ScriptOptions, MenuItemsSetAndClearTheirBits) {
    using namespace script_option;
    uint8_t flags = kInitial;
    EXPECT_EQ(flags, 0x08);
    flags = ToggleAutoRun(flags);
    EXPECT_EQ(flags, 0x0B);
    flags = ToggleAutoLoad(flags);  // clears AutoRun with it
    EXPECT_EQ(flags, 0x08);
    flags = ToggleAutoLoad(flags);
    EXPECT_EQ(flags, 0x09);
    flags = ToggleNonBreak(flags);
    EXPECT_EQ(flags, 0x0D);
    flags = ToggleAutoRun(ToggleAutoRun(flags));  // on, then off: AutoLoad stays
    EXPECT_EQ(flags, 0x0D);
    flags = ToggleNonBreak(flags);
    EXPECT_EQ(flags, 0x09);
    EXPECT_EQ(Normalised(0x00), 0x08);
    EXPECT_EQ(Normalised(0xF3), 0x0B);
}

}  // namespace
}  // namespace sky::console
