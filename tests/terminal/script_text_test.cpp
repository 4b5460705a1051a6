/*
 * Checks how script text is read from files, written back and packed for the board. Decoding picks
 * the encoding from the mark at the start of the file, code page 1251 if there is none, and turns
 * line breaks into LF; encoding puts the mark and CR LF back. The caller carries the detected
 * encoding from one to the other. The board's image is built from bytes that are already encoded.
 */
#include "terminal/script_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

// A plain literal ends at its first zero byte when it becomes a string, so inputs with zeros are
// written as Bytes instead.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Files keep their encoding and come back byte for byte when saved again.
TEST(ScriptText, FilesDecodeByTheirMarkAndEncodeBackUnchanged) {
    struct Case {
        const char* name;
        Bytes file;
        TextEncoding encoding;
        std::u16string text;
    };
    const Case cases[] = {
        {"8-bit code page", B("10 PRINT \"\xCF\xF0\xE8\xE2\xE5\xF2\"\r\n20 END\r\n"),
         TextEncoding::cp1251, u"10 PRINT \"Привет\"\n20 END\n"},
        {"UTF-8",
         B("\xEF\xBB\xBF"
           "10 REM \xD0\xAF\r\n20 END"),
         TextEncoding::utf8, u"10 REM Я\n20 END"},
        {"UTF-8 beyond 16 bits", B("\xEF\xBB\xBF\xF0\x9F\x98\x80"), TextEncoding::utf8,
         u"\U0001F600"},
        {"UTF-16 little-endian", Bytes{0xFF, 0xFE, 'A', 0, 0x2F, 0x04, '\r', 0, '\n', 0},
         TextEncoding::utf16le, u"AЯ\n"},
        {"UTF-16 big-endian", Bytes{0xFE, 0xFF, 0, 'A', 0x04, 0x2F}, TextEncoding::utf16be, u"AЯ"},
        {"empty", Bytes{}, TextEncoding::cp1251, u""},
        {"only a mark", Bytes{0xEF, 0xBB, 0xBF}, TextEncoding::utf8, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedText decoded = DecodeScriptText(c.file);
        EXPECT_EQ(decoded.encoding, c.encoding);
        EXPECT_EQ(decoded.text, c.text);
        // Equality holds because these files break lines with CR LF; a file with LF or lone CR
        // would come back with CR LF.
        const EncodedText encoded = EncodeScriptText(decoded.text, decoded.encoding);
        EXPECT_EQ(encoded.bytes, c.file);
        EXPECT_EQ(encoded.unmapped, 0u);
    }
}

TEST(ScriptText, BrokenBytesAndOtherLineBreaksAreRead) {
    struct Case {
        const char* name;
        Bytes file;
        std::u16string text;
    };
    // Each byte that fits no valid sequence gives one U+FFFD, and reading goes on behind it: after
    // C3 the '(' is kept, and the cut-off E2 82 gives two. The overlong C0 AF must not turn into
    // '/'.
    const Case cases[] = {
        {"LF and lone CR", B("A\nB\rC\r\nD"), u"A\nB\nC\nD"},
        {"broken UTF-8",
         B("\xEF\xBB\xBF"
           "a\xC3(b\xE2\x82"),
         u"a\uFFFD(b\uFFFD\uFFFD"},
        {"overlong UTF-8", B("\xEF\xBB\xBF\xC0\xAF"), u"\uFFFD\uFFFD"},
        {"UTF-8 surrogate", B("\xEF\xBB\xBF\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD"},
        {"half a UTF-16 character", Bytes{0xFF, 0xFE, 'A', 0, 'B'}, u"A\uFFFD"},
        {"code page zero byte", Bytes{'A', 0, 'B'}, std::u16string(u"A\0B", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeScriptText(c.file).text, c.text) << c.name;
    }
}

// New text is 8-bit code page 1251 with CR LF: the board's zero-terminated
// image keeps all of it.
TEST(ScriptText, NewTextIsCodePage1251) {
    const EncodedText text = EncodeScriptText(u"10 PRINT \"Ёж\"\n20 END", TextEncoding::cp1251);
    EXPECT_EQ(text.bytes, B("10 PRINT \"\xA8\xE6\"\r\n20 END"));
    EXPECT_EQ(text.unmapped, 0u);
    // Each character the code page lacks becomes one '?' and adds one to unmapped, so a caller can
    // tell that text was lost.
    const EncodedText lacking = EncodeScriptText(u"REM é中", TextEncoding::cp1251);
    EXPECT_EQ(lacking.bytes, B("REM ??"));
    EXPECT_EQ(lacking.unmapped, 2u);
    // A lone surrogate has no UTF-8 form.
    EXPECT_EQ(EncodeScriptText(u"\xD800x", TextEncoding::utf8).bytes,
              B("\xEF\xBB\xBF\xEF\xBF\xBDx"));
}

TEST(ScriptText, ImageIsFlagsTextAndTwoZeros) {
    EXPECT_EQ(ScriptImage(0x0B, B("AB")), (Bytes{0x0B, 'A', 'B', 0, 0}));
    EXPECT_EQ(ScriptImage(0x08, {}), (Bytes{0x08, 0, 0}));
}

}  // namespace
}  // namespace sky::console
