#pragma once
// The mission held by the mission window: up to 200 lines of which the last
// in use is an end marker, the selected line and the item being edited.

#include <array>
#include <cstdint>
#include <span>

#include "mission/mission_item.h"

namespace sky::console {

enum class EditResult {
    Done,
    Ignored,  // the rules leave the list as it was (end marker, only line)
    Full,     // no room for another line
};

class TMissionList {
public:
    // One end marker (252) at line 0, selected 0, the edited item an end marker.
    TMissionList();

    std::array<TMissionItem, mission::kMaxLines> items{};
    uint8_t count = 1;
    uint8_t selected = 0;
    TMissionItem edited;

    std::span<const TMissionItem> Lines() const { return {items.data(), count}; }
    bool SelectedIsEndMarker() const { return mission::IsEndMarker(items[selected].command); }

    // MOD: line selected := the edited item, unless it is an end marker.
    EditResult Modify();
    // Above: the edited item goes in at selected, the lines from there move down.
    EditResult InsertAbove();
    // Below: as Above one line further down; nothing on an end marker.
    EditResult InsertBelow();
    // Del: the lines after selected move up; nothing on an end marker or the only line.
    EditResult DeleteSelected();

    // A clicked line: selected := line; the edited item := a copy unless it is
    // an end marker. Returns false for a line outside the list.
    bool SelectLine(uint8_t line);

    // Replaces the list with these lines (at most 200, the last an end marker)
    // and selects line 0.
    void Assign(std::span<const TMissionItem> lines);
    // Back to one end marker at line 0.
    void Reset();
};

}  // namespace sky::console
