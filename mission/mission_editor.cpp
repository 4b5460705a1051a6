/*
 * Translates between a mission item's stored numbers and the text of the editor's four fields,
 * with the command deciding what each field means. ReadEditor and EditorTextsOf are opposites and
 * must keep the same field order and scaling; VisibleEditorFields marks the fields that they use.
 * The chooser functions map between commands and the rows of the list, and ItemMapPoint places an
 * item on the map.
 */
#include "mission/mission_editor.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/decimal_text.h"
#include "base/number_format.h"

namespace sky::console {
namespace {

using namespace mission;

TConversionError NotInteger(std::string_view text) { return {NotIntegerText(text)}; }
TConversionError NotDecimal(std::string_view text) { return {NotDecimalText(text)}; }

bool FitsInt32(int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// Decimal text times 10^decimals, truncated toward zero, within 32 bits.
std::optional<int32_t> ParseScaled(std::string_view text, int decimals) {
    // "55.022862" with 7 decimals becomes 550228620. The range is checked before the cast, so
    // "300" with 7 decimals (3000000000) is refused, not wrapped.
    auto v = ParseScaledDecimal(text, decimals);
    if (!v || !FitsInt32(*v)) return std::nullopt;
    return static_cast<int32_t>(*v);
}

// Converts the fields one by one and stops at the first that fails.
class FieldReader {
public:
    // Keeps a reference, so the fields must outlive the reader.
    explicit FieldReader(const std::array<std::string, 4>& fields) : fields_(fields) {}

    int32_t Integer(int field) {
        // After the first failure later fields are not read, so error names the first bad field in
        // the order of the calls.
        if (error) return 0;
        auto v = ParseWholeNumber(fields_[field]);
        if (!v) error = NotInteger(fields_[field]);
        return v.value_or(0);
    }
    int32_t Scaled(int field, int decimals) {
        if (error) return 0;
        auto v = ParseScaled(fields_[field], decimals);
        if (!v) error = NotDecimal(fields_[field]);
        return v.value_or(0);
    }

    std::optional<TConversionError> error;

private:
    const std::array<std::string, 4>& fields_;
};

std::string Degrees6(int32_t e7) { return FormatFixed8(e7 * 1e-7, 6); }
std::string Degrees2(double centidegrees) { return FormatFixed8(centidegrees / 100, 2); }

}  // namespace

// The row order is tied to ChooserIndexOf, and the number before the first space is what
// CommandFromChooserText reads back, so a changed entry must still fit both.
const std::array<std::string, 10>& CommandChooserEntries() {
    static const std::array<std::string, 10> entries = {
        "0 - goto navpoint: lat, lon, alt (base-rel), meters",
        "1 - goto base-relative,meters: HDG, DIS, ALT",
        "2 - goto base-relative,meters: N/S, E/W, ALT",
        "3 - goto current-relative, meters: HDG, DIS, ALT",
        "4 - goto current-relative, meters: N/S, E/W, ALT",
        "5 - takeoff",
        "6 - land",
        "7 - land at: LAT, LON, HDG, ALT bias ",
        "30 - delay x100ms (loiter here)",
        "31 - repeat from line P1 for P3 times more",
    };
    return entries;
}

std::optional<int> ChooserIndexOf(uint8_t command) {
    // Up to kLandAt the command number is also its row; the delay and repeat commands take the
    // last two rows, 8 and 9.
    if (command <= kLandAt) return command;
    if (command == kDelay) return 8;
    if (command == kRepeat) return 9;
    return std::nullopt;
}

TEditorVisible VisibleEditorFields(uint8_t command) {
    switch (command) {
        case kGotoNavpoint:
        case kGotoBaseBearing:
        case kGotoBaseOffset:
        case kGotoCurrentBearing:
        case kGotoCurrentOffset:
            return {true, true, true, false};
        case kLandAt:
            return {true, true, true, true};
        case kDelay:
            return {false, false, true, false};
        case kRepeat:
            return {true, false, true, false};
        default:
            return {false, false, false, false};
    }
}

std::variant<uint8_t, TConversionError> CommandFromChooserText(std::string_view text) {
    // "30 - delay x100ms (loiter here)" gives "30"; text without a space is taken whole, since
    // substr accepts npos as the length.
    std::string_view number = text.substr(0, text.find(' '));
    auto v = ParseWholeNumber(number);
    // The range is checked before the cast, which would turn 300 into 44.
    if (!v || *v < 0 || *v > 255) return NotInteger(number);
    return static_cast<uint8_t>(*v);
}

std::optional<TConversionError> ReadEditor(const std::array<std::string, 4>& fields,
                                           TMissionItem& item) {
    FieldReader in(fields);
    // Works on a copy, so that item is unchanged when a field fails; it is assigned only after the
    // error check.
    TMissionItem out = item;
    switch (item.command) {
        case kGotoNavpoint:
            out.p1 = in.Scaled(0, 7);
            out.p2 = in.Scaled(1, 7);
            out.p3 = static_cast<int16_t>(in.Integer(2));
            break;
        case kGotoBaseBearing:
        case kGotoCurrentBearing:
            // The bearing is kept in hundredths of a degree: "90.5" is stored as 9050.
            out.p1 = in.Scaled(0, 2);
            out.p2 = in.Integer(1);
            out.p3 = static_cast<int16_t>(in.Integer(2));
            break;
        case kGotoBaseOffset:
        case kGotoCurrentOffset:
            out.p1 = in.Integer(0);
            out.p2 = in.Integer(1);
            out.p3 = static_cast<int16_t>(in.Integer(2));
            break;
        case kLandAt:
            out.p1 = in.Scaled(0, 7);
            out.p2 = in.Scaled(1, 7);
            // "359.99" gives 35999, which the 16-bit cast stores as -29537; EditorTextsOf undoes
            // this through uint16_t.
            out.p3 = static_cast<int16_t>(in.Scaled(2, 2));
            out.p4 = static_cast<int16_t>(in.Integer(3));
            break;
        case kDelay:
            out.p3 = static_cast<int16_t>(in.Integer(2));
            break;
        case kRepeat:
            // Lines are counted from 1 in the editor and from 0 in the item: "3" is stored as 2.
            out.jump_line = static_cast<uint8_t>(in.Integer(0) - 1);
            out.p3 = static_cast<int16_t>(in.Integer(2));
            break;
        default:
            break;
    }
    if (in.error) return in.error;
    item = out;
    return std::nullopt;
}

// A field that the command does not use stays without a value, which differs from a zero; commands
// in the default branch leave all four that way.
TEditorTexts EditorTextsOf(const TMissionItem& item) {
    TEditorTexts t;
    switch (item.command) {
        case kGotoNavpoint:
            t = {Degrees6(item.p1), Degrees6(item.p2), std::to_string(item.p3), std::nullopt};
            break;
        case kGotoBaseBearing:
        case kGotoCurrentBearing:
            t = {Degrees2(item.p1), std::to_string(item.p2), std::to_string(item.p3), std::nullopt};
            break;
        case kGotoBaseOffset:
        case kGotoCurrentOffset:
            t = {std::to_string(item.p1), std::to_string(item.p2), std::to_string(item.p3),
                 std::nullopt};
            break;
        case kLandAt:
            // The heading is shown unsigned, as in the list: 359.99 is stored
            // in 16 bits as 35999 and must not come back as a negative angle.
            t = {Degrees6(item.p1), Degrees6(item.p2), Degrees2(static_cast<uint16_t>(item.p3)),
                 std::to_string(item.p4)};
            break;
        case kDelay:
            t[2] = std::to_string(item.p3);
            break;
        case kRepeat:
            t[0] = std::to_string(item.jump_line + 1);
            t[2] = std::to_string(item.p3);
            break;
        default:
            break;
    }
    return t;
}

std::optional<TLatLon> ItemMapPoint(const TMissionItem& item, TLatLon home) {
    // A degree of longitude gets shorter toward the poles: at home latitude 60 the cosine is 0.5,
    // so the same metres east span twice the degrees.
    const double cos_home = std::fabs(geo::CosDegrees(home.lat));
    switch (item.command) {
        case kGotoNavpoint:
        case kLandAt:
            return TLatLon{item.p1 * 1e-7, item.p2 * 1e-7};
        case kGotoBaseBearing: {
            // The bearing runs clockwise from north: 9000 (90 degrees) puts the whole distance
            // into longitude, 0 puts it into latitude.
            double angle = item.p1 * geo::kCentidegreesToRadians;
            double metres = item.p2 * geo::kDegreesPerMetre;
            return TLatLon{home.lat + std::cos(angle) * metres,
                           home.lon + std::sin(angle) * metres / cos_home};
        }
        case kGotoBaseOffset:
            return TLatLon{home.lat + item.p1 * geo::kDegreesPerMetre,
                           home.lon + item.p2 * geo::kDegreesPerMetre / cos_home};
        default:
            // Current-relative commands get no point, since only home is passed in and not the
            // position they start from.
            return std::nullopt;
    }
}

}  // namespace sky::console
