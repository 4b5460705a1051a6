/*
 * Converts the airframe record between three forms: the 86-byte image, the TAirframe struct, and
 * the texts and numbers the tab's controls hold. Bytes from the board or a file pass through
 * DecodeAirframe and AirframeView to reach the controls; AirframeFromView and EncodeAirframe lead
 * back. DescribeAirframe turns the same image into named texts. The functions share no state, and
 * failure shows as an empty optional or an empty list.
 */
#include "config/airframe.h"

#include <algorithm>

#include "base/byte_io.h"
#include "base/cp1251.h"
#include "base/decimal_text.h"

namespace sky::console {

// Fields go out in image order with no padding: name at 0, flags at 10, alternate functions at 11,
// trims at 12, neutral at 20, matrix at 22, which makes 86 bytes. DecodeAirframe must read in the
// same order.
TAirframeBytes EncodeAirframe(const TAirframe& record) {
    TAirframeBytes out{};
    ByteWriter w(out);
    w.Bytes(record.name);
    w.U8(record.flags);
    w.U8(record.alt_functions);
    for (int8_t trim : record.trims) w.U8(static_cast<uint8_t>(trim));
    w.U16LE(record.neutral);
    for (const auto& row : record.matrix) {
        for (int8_t k : row) w.U8(static_cast<uint8_t>(k));
    }
    return out;
}

std::optional<TAirframe> DecodeAirframe(std::span<const uint8_t> bytes) {
    // Checked once here, so the reads below stay inside the span; bytes past the first 86 are
    // ignored.
    if (bytes.size() < airframe::kSize) return std::nullopt;
    ByteReader r(bytes);
    TAirframe record;
    r.Bytes(record.name.data(), record.name.size());
    record.flags = r.U8();
    record.alt_functions = r.U8();
    for (int8_t& trim : record.trims) trim = r.S8();
    record.neutral = r.U16LE();
    for (auto& row : record.matrix) {
        for (int8_t& k : row) k = r.S8();
    }
    return record;
}

std::string AirframeNameText(std::span<const uint8_t> name) {
    // Without a zero byte, end is name.end() and the full name is converted, trailing blanks
    // included.
    const auto end = std::find(name.begin(), name.end(), uint8_t{0});
    return Cp1251ToUtf8(std::span<const uint8_t>(name.begin(), end));
}

// Walks the text by character, not by byte, so one typed character takes one name byte: the letter
// a, the Cyrillic U+0416 and the letter b give a, a blank, b and seven padding blanks.
std::array<uint8_t, airframe::kNameSize> AirframeNameBytes(std::string_view utf8) {
    std::array<uint8_t, airframe::kNameSize> name;
    name.fill(' ');
    size_t pos = 0;
    for (uint8_t& out : name) {
        if (pos >= utf8.size()) break;
        const auto lead = static_cast<uint8_t>(utf8[pos]);
        if (lead < 0x80) {
            out = lead;
            ++pos;
            continue;
        }
        // A character of several bytes: its code page 1251 code is above 0x80
        // except for U+0402 (0xD0 0x82 in UTF-8), which is 0x80 there.
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (utf8.substr(pos, length) == "\xD0\x82") out = 0x80;
        pos += length;
        while (pos < utf8.size() && (static_cast<uint8_t>(utf8[pos]) & 0xC0) == 0x80) ++pos;
    }
    return name;
}

bool MatrixCellMeansZero(std::string_view text) { return text.empty() || text == "0"; }

std::optional<int32_t> MatrixCellValue(std::string_view text) {
    if (MatrixCellMeansZero(text)) return 0;
    return ParseWholeNumber(text);
}

std::optional<TAirframe> AirframeFromView(const TAirframeView& view) {
    TAirframe record;
    for (int m = 0; m < airframe::kOutputs; ++m) {
        for (int i = 0; i < airframe::kInputs; ++i) {
            const auto value = MatrixCellValue(view.cells[m][i]);
            if (!value) return std::nullopt;
            // Keeps the low eight bits: -120 survives as it is, while 300 (0x12C) becomes 0x2C,
            // which is 44.
            record.matrix[m][i] = static_cast<int8_t>(static_cast<uint32_t>(*value) & 0xFF);
        }
    }
    record.flags = static_cast<uint8_t>((view.frame_type == 1 ? airframe::kCopter : 0) |
                                        (view.fast_low ? airframe::kFastLow : 0) |
                                        (view.fast_high ? airframe::kFastHigh : 0));
    record.name = AirframeNameBytes(view.name);
    for (size_t k = 0; k < view.alt_functions.size(); ++k) {
        const int function = std::clamp(view.alt_functions[k], 0, 3);
        // Item k lands in bits 2k and 2k + 1: indexes 0, 1, 0, 3 for inputs 5 to 8 give 4 + 192 =
        // 196.
        record.alt_functions |= static_cast<uint8_t>(function << (2 * k));
    }
    for (int m = 0; m < airframe::kOutputs; ++m) {
        record.trims[m] = static_cast<int8_t>(view.trims[m]);
        // The OR builds on the zero a new TAirframe starts with; the mask keeps one output's code
        // out of its neighbour's bits.
        record.neutral |= static_cast<uint16_t>((view.neutral[m] & 3) << (2 * m));
    }
    return record;
}

TAirframeView AirframeView(const TAirframe& record) {
    TAirframeView view;
    for (int m = 0; m < airframe::kOutputs; ++m) {
        for (int i = 0; i < airframe::kInputs; ++i) {
            const int k = record.matrix[m][i];
            view.cells[m][i] = k == 0 ? std::string() : std::to_string(k);
        }
    }
    // kCopter is bit 0, so the masked value is already 0 or 1, the two frame_type values.
    view.frame_type = record.flags & airframe::kCopter;
    view.fast_low = (record.flags & airframe::kFastLow) != 0;
    view.fast_high = (record.flags & airframe::kFastHigh) != 0;
    view.name = AirframeNameText(record.name);
    for (int k = 0; k < 4; ++k) view.alt_functions[k] = record.AltFunction(5 + k);
    for (int m = 0; m < airframe::kOutputs; ++m) {
        view.trims[m] = record.trims[m];
        view.neutral[m] = record.Neutral(m);
    }
    return view;
}

// Gives one text per value rather than per byte, so the packed two-bit codes are split through
// AltFunction and Neutral. Fewer than 86 bytes give an empty list.
std::vector<FieldText> DescribeAirframe(std::span<const uint8_t> raw) {
    const auto record = DecodeAirframe(raw);
    if (!record) return {};
    static const char* const kInputs[airframe::kInputs] = {"roll", "pitch", "thr", "yaw",
                                                           "in5",  "in6",   "in7", "in8"};
    std::vector<FieldText> fields = {{"name", AirframeNameText(record->name)},
                                     {"flags", std::to_string(record->flags)}};
    for (int input = 5; input <= 8; ++input) {
        fields.push_back({"in" + std::to_string(input) + "_function",
                          std::to_string(record->AltFunction(input))});
    }
    for (int m = 0; m < airframe::kOutputs; ++m) {
        const std::string output = "m" + std::to_string(m + 1);
        fields.push_back({"trim_" + output, std::to_string(record->trims[m])});
        fields.push_back({"neutral_" + output, std::to_string(record->Neutral(m))});
    }
    for (int m = 0; m < airframe::kOutputs; ++m) {
        for (int i = 0; i < airframe::kInputs; ++i) {
            fields.push_back({"mix_m" + std::to_string(m + 1) + "_" + kInputs[i],
                              std::to_string(record->matrix[m][i])});
        }
    }
    return fields;
}

}  // namespace sky::console
