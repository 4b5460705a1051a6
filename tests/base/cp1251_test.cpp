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

}  // namespace
}  // namespace sky
