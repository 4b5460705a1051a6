/*
 * Converts script files between bytes and UTF-16 text with bare line feeds, and packs script bytes
 * for the board. DecodeScriptText picks the encoding by the byte-order mark and falls back to code
 * page 1251; EncodeScriptText writes the mark and the CR LF line ends back. ScriptImage and
 * TerminalScriptBytes take text that is already bytes and add the framing around it.
 */
#include "terminal/script_text.h"

#include <algorithm>
#include <array>

#include "base/cp1251.h"

namespace sky::console {
namespace {

constexpr std::array<uint8_t, 3> kUtf8Mark = {0xEF, 0xBB, 0xBF};
constexpr std::array<uint8_t, 2> kUtf16LeMark = {0xFF, 0xFE};
constexpr std::array<uint8_t, 2> kUtf16BeMark = {0xFE, 0xFF};
constexpr char16_t kReplacement = 0xFFFD;

template <size_t N>
bool StartsWith(std::span<const uint8_t> bytes, const std::array<uint8_t, N>& mark) {
    return bytes.size() >= N && std::equal(mark.begin(), mark.end(), bytes.begin());
}

// Above 0xFFFF a character takes two units: U+1F600 less 0x10000 is 0xF600, which gives 0xD800 +
// 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// Each well-formed sequence becomes its character; every byte of a broken
// one becomes U+FFFD.
std::u16string Utf8ToUtf16(std::span<const uint8_t> bytes) {
    std::u16string out;
    size_t at = 0;
    while (at < bytes.size()) {
        const uint8_t lead = bytes[at];
        size_t length = lead < 0x80    ? 1
                        : lead >= 0xF0 ? 4
                        : lead >= 0xE0 ? 3
                        : lead >= 0xC0 ? 2
                                       : 0;
        // Keeps the data bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three and
        // 0x07 for four.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        // Lead bytes from 0xF5 up could only start characters above 0x10FFFF. The size test must
        // hold before the loop below reads ahead.
        bool ok = length != 0 && length <= 4 && lead < 0xF5 && at + length <= bytes.size();
        for (size_t k = 1; ok && k < length; ++k) {
            ok = (bytes[at + k] & 0xC0) == 0x80;
            c = c << 6 | (bytes[at + k] & 0x3F);
        }
        constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // The least value for each length turns away overlong forms: C0 80 would decode to 0,
        // which is below 0x80, so it becomes two U+FFFD. Encoded surrogates are refused too.
        if (ok) ok = c >= kLeast[length] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        if (!ok) {
            out += kReplacement;
            // Only one byte is passed over, so that a good character after a cut-off sequence
            // survives: E2 41 gives U+FFFD and "A".
            ++at;
            continue;
        }
        AppendUtf16(out, c);
        at += length;
    }
    return out;
}

std::u16string Utf16BytesToText(std::span<const uint8_t> bytes, bool big_endian) {
    std::u16string out;
    out.reserve(bytes.size() / 2 + 1);
    for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const uint8_t hi = big_endian ? bytes[at] : bytes[at + 1];
        const uint8_t lo = big_endian ? bytes[at + 1] : bytes[at];
        out += static_cast<char16_t>(hi << 8 | lo);
    }
    if (bytes.size() % 2 != 0) out += kReplacement;  // half a character at the end
    return out;
}

// Lone surrogates have no UTF-8 form; they become U+FFFD.
void AppendUtf8(std::vector<uint8_t>& out, std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 joins to 0x1F600, written below as F0 9F 98 80. The ++i steps over the low
            // half, which would otherwise be taken for a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        if (c < 0x80) {
            out.push_back(static_cast<uint8_t>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<uint8_t>(0xC0 | c >> 6));
            out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<uint8_t>(0xE0 | c >> 12));
            out.push_back(static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<uint8_t>(0xF0 | c >> 18));
            out.push_back(static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F)));
            out.push_back(static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        }
    }
}

void AppendUtf16Bytes(std::vector<uint8_t>& out, std::u16string_view text, bool big_endian) {
    // Units go out as they stand, so a lone surrogate, replaced in UTF-8, is kept here.
    for (char16_t c : text) {
        const auto hi = static_cast<uint8_t>(c >> 8), lo = static_cast<uint8_t>(c);
        out.push_back(big_endian ? hi : lo);
        out.push_back(big_endian ? lo : hi);
    }
}

// CR LF, a lone CR and a lone LF each become one LF, so "a\r\nb\rc" turns into "a\nb\nc".
std::u16string WithLineFeeds(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r') {
            out += text[i];
        } else {
            out += u'\n';
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        }
    }
    return out;
}

// Expects bare line feeds; a CR already standing before one would be doubled.
std::u16string WithCrLf(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size() + text.size() / 16);
    for (char16_t c : text) {
        if (c == u'\n') out += u'\r';
        out += c;
    }
    return out;
}

}  // namespace

DecodedText DecodeScriptText(std::span<const uint8_t> bytes) {
    DecodedText out;
    if (StartsWith(bytes, kUtf8Mark)) {
        out.encoding = TextEncoding::utf8;
        out.text = Utf8ToUtf16(bytes.subspan(kUtf8Mark.size()));
    } else if (StartsWith(bytes, kUtf16LeMark)) {
        out.encoding = TextEncoding::utf16le;
        out.text = Utf16BytesToText(bytes.subspan(kUtf16LeMark.size()), false);
    } else if (StartsWith(bytes, kUtf16BeMark)) {
        out.encoding = TextEncoding::utf16be;
        out.text = Utf16BytesToText(bytes.subspan(kUtf16BeMark.size()), true);
    } else {
        out.text = Cp1251ToUtf16(bytes);
    }
    out.text = WithLineFeeds(out.text);
    return out;
}

EncodedText EncodeScriptText(std::u16string_view text, TextEncoding encoding) {
    const std::u16string lines = WithCrLf(text);
    EncodedText out;
    switch (encoding) {
        case TextEncoding::cp1251:
            // Only this case fills unmapped; the Unicode forms leave it at its initial value.
            out.bytes = Utf16ToCp1251(lines, &out.unmapped);
            break;
        case TextEncoding::utf8:
            out.bytes.assign(kUtf8Mark.begin(), kUtf8Mark.end());
            AppendUtf8(out.bytes, lines);
            break;
        case TextEncoding::utf16le:
            out.bytes.assign(kUtf16LeMark.begin(), kUtf16LeMark.end());
            AppendUtf16Bytes(out.bytes, lines, false);
            break;
        case TextEncoding::utf16be:
            out.bytes.assign(kUtf16BeMark.begin(), kUtf16BeMark.end());
            AppendUtf16Bytes(out.bytes, lines, true);
            break;
    }
    return out;
}

// The text 41 42 with flags 0x09 becomes 09 41 42 00 00; an empty text still gives three bytes.
// The flags are stored as passed, without Normalised.
std::vector<uint8_t> ScriptImage(uint8_t flags, std::span<const uint8_t> text) {
    std::vector<uint8_t> image;
    image.reserve(text.size() + 3);
    image.push_back(flags);
    image.insert(image.end(), text.begin(), text.end());
    image.insert(image.end(), {0, 0});
    return image;
}

std::optional<std::vector<uint8_t>> TerminalScriptBytes(std::span<const uint8_t> text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.insert(bytes.end(), {'\r', '\n', 0, 0});
    // The four added bytes count against the limit but the last LF does not, so the longest text
    // accepted has kTerminalTextLimit - 5 bytes.
    if (bytes.size() >= kTerminalTextLimit) return std::nullopt;
    // PacedTextPackets holds back the last byte of such a text; with this LF in that place, both
    // zeros still go out.
    bytes.push_back('\n');
    return bytes;
}

}  // namespace sky::console
