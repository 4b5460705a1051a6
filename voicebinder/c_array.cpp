#include "voicebinder/c_array.h"

namespace sky::voice {

std::string FormatVoicePackArray(std::span<const uint8_t> image) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr size_t kBytesPerLine = 21;
    std::string text = "const unsigned char voicepack[]={\r\n";
    text.reserve(text.size() + image.size() * 5 + image.size() / kBytesPerLine * 2 + 8);
    for (size_t i = 0; i < image.size(); ++i) {
        text += "0x";
        text += kHex[image[i] >> 4];
        text += kHex[image[i] & 0x0F];
        if (i + 1 < image.size()) text += ',';
        if ((i + 1) % kBytesPerLine == 0) text += "\r\n";
    }
    // A count that is a multiple of 21 leaves an empty line before "};".
    text += "\r\n};\r\n";
    return text;
}

}  // namespace sky::voice
