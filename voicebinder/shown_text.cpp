/*
 * Makes bytes printable by copying printable ASCII and well-formed UTF-8 characters and writing
 * each other byte as a hex escape. ShownText walks the input from the front and asks
 * PrintableSequence about bytes outside printable ASCII.
 */
#include "voicebinder/shown_text.h"

#include <cstdint>

namespace sky::voice {

namespace {

// Length of the well-formed UTF-8 sequence at the start of text that encodes
// a printable character, or 0 (C1 controls U+0080..U+009F are not printable).
size_t PrintableSequence(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    size_t length = 0;
    uint32_t code = 0;
    // C0 and C1 could only start overlong forms, and a lead above F4 would exceed U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // The smallest code for each length, indexed by it: E0 80 80 decodes to 0, below 0x800, and is
    // refused as overlong.
    const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < shortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code <= 0x9F) return 0;
    return length;
}

}  // namespace

std::string ShownText(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto b = static_cast<uint8_t>(bytes[0]);
        size_t take = b >= 0x20 && b < 0x7F ? 1 : PrintableSequence(bytes);
        if (take == 0) {
            shown += "\\x";
            shown += kHex[b >> 4];
            shown += kHex[b & 0x0F];
            // Only one byte is consumed, so the next is judged afresh: C2 85 is a C1 control and
            // comes out as \xC2\x85.
            take = 1;
        } else {
            shown.append(bytes.substr(0, take));
        }
        bytes.remove_prefix(take);
    }
    return shown;
}

}  // namespace sky::voice
