/*
 * Checks how a mission line travels between its stored whole numbers and the editor's four text
 * fields, and how it becomes a point on the map. The command decides which fields are used and how
 * they are scaled, so most tests are tables keyed by command. Reading and showing are tested apart
 * and then as a round trip. The last tests cover filling the editor from the map centre and the
 * names of the flight modes.
 */
#include "mission/mission_editor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "mission/mission_status.h"

namespace sky::console {
namespace {

using namespace mission;
using Fields = std::array<std::string, 4>;

TEST(MissionEditor, ChooserEntriesAndCommands) {
    const auto& entries = CommandChooserEntries();
    // The codes jump from 7 to 30, so an entry's place in the chooser is not its code: code 30 is
    // at index 8.
    const uint8_t codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 30, 31};
    for (int i = 0; i < 10; ++i) {
        auto code = CommandFromChooserText(entries[i]);
        ASSERT_TRUE(std::holds_alternative<uint8_t>(code)) << entries[i];
        EXPECT_EQ(std::get<uint8_t>(code), codes[i]);
        EXPECT_EQ(ChooserIndexOf(codes[i]), i);
    }
    EXPECT_EQ(ChooserIndexOf(252), std::nullopt);
    // Only the text up to the space is read as the number, and it need not be one of the chooser's
    // entries. 256 is refused below because it does not fit in a uint8_t.
    EXPECT_EQ(std::get<uint8_t>(CommandFromChooserText("99 typed")), 99);
    EXPECT_EQ(std::get<TConversionError>(CommandFromChooserText("abc - x")).message,
              "'abc' is not a valid integer value");
    EXPECT_TRUE(std::holds_alternative<TConversionError>(CommandFromChooserText("256 x")));
}

TEST(MissionEditor, ReadEditorConvertsDecimalsExactly) {
    struct Case {
        uint8_t command;
        Fields fields;
        TMissionItem expected;
    };
    // Positions are stored as degrees times 10,000,000 and bearings as hundredths: 0.29 must give
    // 29, where 0.29 * 100 in binary floating point falls just below 29 and would be cut to 28.
    // Values too big for 16 bits wrap: 70000 - 65536 = 4464, and 35999 - 65536 = -29537. Jump
    // lines are typed from 1 and stored from 0, so 2 becomes 1 and 0 wraps to 255. An x marks a
    // field that the command must not read.
    const Case cases[] = {
        {0,
         {"55.022862", "-73.4278539", "120", ""},
         {.command = 0, .p1 = 550228620, .p2 = -734278539, .p3 = 120}},
        {1, {"0.29", "1000", "50", ""}, {.command = 1, .p1 = 29, .p2 = 1000, .p3 = 50}},
        {3, {"359.999", "-10", "-15", ""}, {.command = 3, .p1 = 35999, .p2 = -10, .p3 = -15}},
        {2, {"250", "-40", "70000", ""}, {.command = 2, .p1 = 250, .p2 = -40, .p3 = 4464}},
        {4, {" 1 ", "+2", "3", ""}, {.command = 4, .p1 = 1, .p2 = 2, .p3 = 3}},
        {7,
         {"55", "73.1", "359.99", "-2"},
         {.command = 7, .p1 = 550000000, .p2 = 731000000, .p3 = -29537, .p4 = -2}},
        {30, {"x", "x", "25", "x"}, {.command = 30, .p3 = 25}},
        {31, {"2", "x", "3", "x"}, {.command = 31, .jump_line = 1, .p3 = 3}},
        {31, {"0", "", "-1", ""}, {.command = 31, .jump_line = 255, .p3 = -1}},
        {5, {"x", "x", "x", "x"}, {.command = 5}},
    };
    for (const auto& c : cases) {
        TMissionItem item{.command = c.command};
        EXPECT_EQ(ReadEditor(c.fields, item), std::nullopt) << int(c.command);
        EXPECT_EQ(item, c.expected) << int(c.command) << " " << c.fields[0];
    }
}

TEST(MissionEditor, MalformedNumbersLeaveTheItemUnchanged) {
    struct Case {
        uint8_t command;
        Fields fields;
        const char* message;
    };
    // The first row has a good first field and a bad second one, so nothing may be written until
    // all fields are read. 500 and 3000000000 are proper numbers but too large, and they get the
    // same message as bad text.
    const Case cases[] = {
        {0, {"55.1", "abc", "1", ""}, "'abc' is not a valid floating point value"},
        {0, {"500", "1", "1", ""}, "'500' is not a valid floating point value"},
        {2, {"1.5", "1", "1", ""}, "'1.5' is not a valid integer value"},
        {2, {"1", "2", "", ""}, "'' is not a valid integer value"},
        {2, {"3000000000", "2", "1", ""}, "'3000000000' is not a valid integer value"},
        {31, {"2", "", "3x", ""}, "'3x' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        // The nines stand out from the values typed, so a partly written item would fail the
        // comparison.
        const TMissionItem before{.command = c.command, .p1 = 9, .p2 = 9, .p3 = 9};
        TMissionItem item = before;
        auto error = ReadEditor(c.fields, item);
        ASSERT_TRUE(error.has_value()) << c.message;
        EXPECT_EQ(error->message, c.message);
        EXPECT_EQ(item, before);
    }
}

TEST(MissionEditor, ShownTextsAndVisibleFields) {
    struct Case {
        TMissionItem item;
        TEditorTexts texts;
        TEditorVisible visible;
    };
    // std::nullopt means that the command has no text for that field. The wrapped bearing is
    // undone for display: -29537 + 65536 = 35999, shown as 359.99. A p2 of -1 is too small for six
    // decimals and appears as zero without a minus sign. The unknown command 252 shows no fields.
    const Case cases[] = {
        {{.command = 0, .p1 = 550228620, .p2 = 1234567891, .p3 = 120},
         {"55.022862", "123.456790", "120", std::nullopt},
         {true, true, true, false}},
        {{.command = 1, .p1 = 29, .p2 = 1000, .p3 = 50},
         {"0.29", "1000", "50", std::nullopt},
         {true, true, true, false}},
        {{.command = 4, .p1 = -3, .p2 = 4, .p3 = 5},
         {"-3", "4", "5", std::nullopt},
         {true, true, true, false}},
        {{.command = 5}, {}, {false, false, false, false}},
        {{.command = 7, .p1 = 1, .p2 = -1, .p3 = -29537, .p4 = 3},
         {"0.000000", "0.000000", "359.99", "3"},
         {true, true, true, true}},
        {{.command = 30, .p3 = 7},
         {std::nullopt, std::nullopt, "7", std::nullopt},
         {false, false, true, false}},
        {{.command = 31, .jump_line = 1, .p3 = 3},
         {"2", std::nullopt, "3", std::nullopt},
         {true, false, true, false}},
        {{.command = 252}, {}, {false, false, false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EditorTextsOf(c.item), c.texts) << int(c.item.command);
        EXPECT_EQ(VisibleEditorFields(c.item.command), c.visible) << int(c.item.command);
    }
}

// Positions are shown with six decimals, so items on that grid read back unchanged.
TEST(MissionEditor, ShownTextsReadBackToTheSameItem) {
    // The p1 and p2 of the position items are multiples of 10, because the seventh decimal is lost
    // in the text. -32768 and 32767 try both ends of the 16-bit range.
    const TMissionItem items[] = {
        {.command = 0, .p1 = -335000010, .p2 = 1799999900, .p3 = -7},
        {.command = 3, .p1 = 35999, .p2 = 12, .p3 = 40},
        {.command = 7, .p1 = 10, .p2 = -20, .p3 = -1, .p4 = -32768},
        {.command = 31, .jump_line = 4, .p3 = 32767},
    };
    for (const auto& original : items) {
        Fields fields;
        auto texts = EditorTextsOf(original);
        // Fields without a text get a 0, which the command does not read, so it cannot change the
        // result.
        for (int i = 0; i < 4; ++i) fields[i] = texts[i].value_or("0");
        TMissionItem read{.command = original.command};
        ASSERT_EQ(ReadEditor(fields, read), std::nullopt);
        EXPECT_EQ(read, original) << int(original.command);
    }
}

TEST(MissionEditor, MapPointOfALine) {
    const TLatLon home{55.0, 73.0};
    auto p0 = ItemMapPoint({.command = 0, .p1 = 550228620, .p2 = 734278530}, home);
    ASSERT_TRUE(p0);
    EXPECT_DOUBLE_EQ(p0->lat, 55.022862);
    auto p1 = ItemMapPoint({.command = 1, .p1 = 9000, .p2 = 1000}, home);
    ASSERT_TRUE(p1);
    EXPECT_NEAR(p1->lat, 55.0, 1e-9);
    // A bearing of 9000 is 90.00 degrees, due east. A distance of 1000 is 0.009 degrees of
    // latitude; along a parallel it is divided by the cosine of the latitude, giving about 0.0157
    // degrees of longitude at 55 north.
    EXPECT_NEAR(p1->lon, 73.0 + 0.009 / std::cos(55.0 * M_PI / 180), 1e-9);
    auto p2 = ItemMapPoint({.command = 2, .p1 = 1000, .p2 = 0}, home);
    ASSERT_TRUE(p2);
    EXPECT_NEAR(p2->lat, 55.009, 1e-12);
    EXPECT_FALSE(ItemMapPoint({.command = 3, .p1 = 1, .p2 = 1}, home));
    EXPECT_FALSE(ItemMapPoint({.command = 30}, home));
}

TEST(MissionStatus, CopyCentreToEditor) {
    const TLatLon home{55.0, 73.0};
    // Uses 111111 metres to a degree of latitude, so this point lies 1000 m due north of home.
    const TLatLon north_1000m{55.0 + 1000 / 111111.0, 73.0};
    auto nav = CentreToEditorTexts(0, {55.022862, 73.427853}, home);
    EXPECT_EQ(nav[0], "55.022862");
    EXPECT_EQ(nav[1], "73.427853");
    // The third field has no text here: copying the centre supplies a position only.
    EXPECT_EQ(nav[2], std::nullopt);
    auto bearing = CentreToEditorTexts(1, north_1000m, home);
    EXPECT_EQ(bearing[0], "0.00");
    EXPECT_EQ(bearing[1], "1000");
    auto south = CentreToEditorTexts(1, {55.0 - 1000 / 111111.0, 73.0}, home);
    EXPECT_EQ(south[0], "180.00");
    auto offset = CentreToEditorTexts(2, north_1000m, home);
    EXPECT_EQ(offset[0], "1000");
    EXPECT_EQ(offset[1], "0");
    // Command 30 has no position fields, so there is nothing to fill in.
    EXPECT_EQ(CentreToEditorTexts(30, north_1000m, home), TEditorTexts{});
}

TEST(MissionStatus, FlightModeNames) {
    EXPECT_EQ(MissionStatusModeName(0), "Manual");
    EXPECT_EQ(MissionStatusModeName(6), "AUTO");
    EXPECT_EQ(MissionStatusModeName(9), "Land");
    EXPECT_EQ(MissionStatusModeName(10), std::nullopt);
}

}  // namespace
}  // namespace sky::console
