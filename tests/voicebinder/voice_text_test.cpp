/*
 * Pins down the text side of voice packs: the C array made from an image, the list of recording
 * paths, and the path of the header file beside the pack. Both text formats are written with CR LF
 * line ends, and the tests split them on exactly that. The list is also parsed back, where LF
 * alone is accepted but the first line must be exactly "Path".
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "voicebinder/c_array.h"
#include "voicebinder/voice_compiler.h"
#include "voicebinder/voice_list.h"

namespace sky::voice {
namespace {

// Returns the lines without their CR LF. Whatever follows the last CR LF is not returned but fails
// the check, so an unfinished last line cannot go unnoticed.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
        lines.push_back(text.substr(at, end - at));
    }
    EXPECT_EQ(at, text.size()) << "text must end with CR LF";
    return lines;
}

TEST(VoicePackArray, HeaderSizedImageHas27DataLines) {
    std::vector<uint8_t> image(548, 0);
    image[0] = 0x01;
    image[1] = 0x42;
    image[547] = 0xAB;
    std::string text = FormatVoicePackArray(image);
    auto lines = SplitCrLf(text);
    // 548 bytes at 21 a line are 26 full lines and one of 2 bytes; the opening and closing lines
    // make 29.
    ASSERT_EQ(lines.size(), 29u);
    EXPECT_EQ(lines.front(), "const unsigned char voicepack[]={");
    EXPECT_EQ(lines.back(), "};");
    EXPECT_TRUE(lines[1].starts_with("0x01,0x42,0x00,"));
    // Each byte takes five characters with its comma, as in "0x00,".
    for (int i = 1; i <= 26; ++i) EXPECT_EQ(lines[i].size(), 21u * 5) << i;
    EXPECT_EQ(lines[27], "0x00,0xAB");
    // Equal counts show that no line feed stands without its carriage return, which splitting on
    // CR LF alone would miss.
    size_t lf = std::count(text.begin(), text.end(), '\n');
    EXPECT_EQ(lf, static_cast<size_t>(std::count(text.begin(), text.end(), '\r')));
}

TEST(VoicePackArray, MultipleOf21LeavesAnEmptyLineBeforeTheEnd) {
    auto lines = SplitCrLf(FormatVoicePackArray(std::vector<uint8_t>(42, 0xFF)));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].size(), 21u * 5);
    EXPECT_EQ(lines[2].size(), 21u * 5 - 1);  // no comma after the last byte
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "};");
}

TEST(VoiceList, WritesHeaderAndOneLinePerSlot) {
    VoiceSlotPaths paths;
    paths[0] = "/snd/zero.wav";
    paths[64] = "/snd/gc.wav";
    std::string text = FormatVoiceList(paths);
    auto lines = SplitCrLf(text);
    // The "Path" line and 65 slots, so slot k is on lines[k + 1]; empty slots keep their blank
    // line, or later recordings would move up.
    ASSERT_EQ(lines.size(), 66u);
    EXPECT_EQ(lines[0], "Path");
    EXPECT_EQ(lines[1], "/snd/zero.wav");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[65], "/snd/gc.wav");
    EXPECT_EQ(ParseVoiceList(text, nullptr), paths);
}

TEST(VoiceList, ShortOrLfOnlyListsFillWhatTheyHave) {
    auto paths = ParseVoiceList("Path\n/a/one.wav\n \n/a/three.wav", nullptr);
    ASSERT_TRUE(paths);
    EXPECT_EQ((*paths)[0], "/a/one.wav");
    // A line with just a space is kept as it is, not trimmed to an empty slot.
    EXPECT_EQ((*paths)[1], " ");
    EXPECT_EQ((*paths)[2], "/a/three.wav");
    for (size_t k = 3; k < paths->size(); ++k) EXPECT_EQ((*paths)[k], "");
    EXPECT_EQ(ParseVoiceList("Path", nullptr), VoiceSlotPaths{});
    std::string long_list = "Path\r\n";
    for (int i = 0; i < 70; ++i) long_list += "/x/" + std::to_string(i) + ".wav\r\n";
    // Lines past the 65th slot are ignored without an error.
    EXPECT_EQ(ParseVoiceList(long_list, nullptr).value()[64], "/x/64.wav");
}

TEST(VoiceList, RefusesListsThatWouldMoveOrLoseRecordingsNamingTheLine) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", "line 1: the list is empty"},
        {"/snd/zero.wav\r\n/snd/one.wav\r\n", "line 1: expected \"Path\", found \"/snd/zero.wav\""},
        {"\r\nPath\r\n/snd/zero.wav\r\n", "line 1: expected \"Path\", found \"\""},
        {"path\n", "line 1: expected \"Path\""},
        {"Path \r\n", "line 1: expected \"Path\""},
        {"Path\r\n/snd/zero.wav\r\n/snd/o\0ne.wav\r\n"s, "line 3: holds a zero byte"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseVoiceList(c.text, &error)) << c.error;
        EXPECT_TRUE(error.starts_with(c.error)) << error;
    }
}

TEST(VoiceHeaderPath, StaysInThePackFolder) {
    std::string error;
    EXPECT_EQ(VoiceHeaderPath("/out/pack.QVPack", "Project1", &error), "/out/Project1.h");
    // Adding ".h" turns ".." into the plain file name "...h", so it cannot climb out of the
    // folder; names holding either kind of slash are refused.
    EXPECT_EQ(VoiceHeaderPath("/out/pack.QVPack", "..", &error), "/out/...h");
    for (const char* bad : {"../evil", "a/b", "a\\b"}) {
        error.clear();
        EXPECT_EQ(VoiceHeaderPath("/out/pack.QVPack", bad, &error), "") << bad;
        EXPECT_NE(error.find(bad), std::string::npos);
    }
}

}  // namespace
}  // namespace sky::voice
