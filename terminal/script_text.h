#pragma once
// Script text as bytes: files, the board's flash image and the terminal
// channel. The codepad keeps the encoding of what it last loaded (known by
// its byte-order mark, 8-bit code page 1251 without one); new text is code
// page 1251, what the board and its terminal use. Lines are separated by
// '\n' in the editor and by CR LF in bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sky::console {

enum class TextEncoding { cp1251, utf8, utf16le, utf16be };

struct DecodedText {
    TextEncoding encoding = TextEncoding::cp1251;
    std::u16string text;
};

// Bytes of a file or of the board's image: the mark decides the encoding;
// CR LF and lone CRs become '\n'. Bytes that are no character in their
// encoding become U+FFFD.
DecodedText DecodeScriptText(std::span<const uint8_t> bytes);

struct EncodedText {
    std::vector<uint8_t> bytes;
    size_t unmapped = 0;  // characters code page 1251 lacks, written as '?'
};

// The mark of the encoding (none for code page 1251), then the text with
// CR LF line breaks.
EncodedText EncodeScriptText(std::u16string_view text, TextEncoding encoding);

// The script as the board stores it: the option flags, the text, two zero bytes.
std::vector<uint8_t> ScriptImage(uint8_t flags, std::span<const uint8_t> text);

// The terminal channel takes less than 128 KB of script at a time.
constexpr size_t kTerminalTextLimit = 131072;

// The script for the board's command line: the text, CR, LF, 0, 0 and one
// LF that the paced sender keeps back; nullopt from kTerminalTextLimit bytes
// on (counted without that LF).
std::optional<std::vector<uint8_t>> TerminalScriptBytes(std::span<const uint8_t> text);

}  // namespace sky::console
