#pragma once
// The conversions between a mission item and the editor: the command chooser
// entries, the four parameter fields P1..P4 and the map point of a line.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "mission/lat_lon.h"
#include "mission/mission_item.h"

namespace sky::console {

// The ten chooser entries, in order.
const std::array<std::string, 10>& CommandChooserEntries();

// Index of the chooser entry for a command; nullopt for other codes.
std::optional<int> ChooserIndexOf(uint8_t command);

// The texts of the four fields; an empty optional means the field is left as it is.
using TEditorTexts = std::array<std::optional<std::string>, 4>;
using TEditorVisible = std::array<bool, 4>;

// Which of P1..P4 a command uses.
TEditorVisible VisibleEditorFields(uint8_t command);

// The conversion error of a text that is not a number (or does not fit), as
// the user sees it.
struct TConversionError {
    std::string message;
};

// The command code before the first blank of the chooser text (0..255).
std::variant<uint8_t, TConversionError> CommandFromChooserText(std::string_view text);

// The fields of the item's command into the item. Decimal texts are converted
// exactly ("0.29" with two decimals is 29); p3 and p4 keep the low 16 bits.
// On an error the item is unchanged.
std::optional<TConversionError> ReadEditor(const std::array<std::string, 4>& fields,
                                           TMissionItem& item);

// The item's values as the editor shows them (fields of other commands unset).
TEditorTexts EditorTextsOf(const TMissionItem& item);

// Where ShowItem centres the map: the point of a navpoint, land-at or
// base-relative line; nullopt for the others.
std::optional<TLatLon> ItemMapPoint(const TMissionItem& item, TLatLon home);

}  // namespace sky::console
