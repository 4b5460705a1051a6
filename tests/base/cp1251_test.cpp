#include "base/cp1251.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sky {
namespace {

TEST(Cp1251, EveryRangeToUtf8) {
    const std::pair<std::vector<uint8_t>, std::string> cases[] = {
        {{'Q', 'u', 'a', 'd', ' ', '1'}, "Quad 1"},
        {{0xC0, 0xDF, 0xE0, 0xFF}, "АЯая"},
        {{0xA8, 0xB8, 0xB9, 0x88}, "Ёё№€"},
        {{0x98}, "\xEF\xBF\xBD"},  // the one unassigned byte
        {{}, ""},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(Cp1251ToUtf8(bytes), text);
}

// Every byte but the unassigned one comes back as itself; what the code page
// lacks becomes '?' and is counted.
TEST(Cp1251, Utf16RoundTripAndUnmappedCharacters) {
    std::vector<uint8_t> all;
    for (int b = 0; b < 256; ++b) {
        if (b != 0x98) all.push_back(static_cast<uint8_t>(b));
    }
    const std::u16string text = Cp1251ToUtf16(all);
    ASSERT_EQ(text.size(), all.size());
    EXPECT_EQ(Cp1251ToUtf16(std::vector<uint8_t>{0xC0, 0xA8, 0x98}), u"АЁ\uFFFD");
    size_t unmapped = 99;
    EXPECT_EQ(Utf16ToCp1251(text, &unmapped), all);
    EXPECT_EQ(unmapped, 0u);

    struct Case {
        std::u16string text;
        std::vector<uint8_t> bytes;
        size_t unmapped;
    };
    const Case lacking[] = {
        {u"a\u00E9b", {'a', '?', 'b'}, 1},  // e acute is not in the Cyrillic page
        {u"\uFFFD", {'?'}, 1},
        {u"\u4E2D\u6587", {'?', '?'}, 2},
    };
    for (const Case& c : lacking) {
        EXPECT_EQ(Utf16ToCp1251(c.text, &unmapped), c.bytes);
        EXPECT_EQ(unmapped, c.unmapped);
    }
}

}  // namespace
}  // namespace sky
