/*
 * Edits a fixed array of which the first count items are in use; what lies behind them is left
 * over and has no meaning. An edit that is refused reports Ignored or Full and leaves the lines as
 * they were.
 */
#include "mission/mission_list.h"

#include <algorithm>

namespace sky::console {

TMissionList::TMissionList() { Reset(); }

void TMissionList::Reset() {
    edited = mission::EndMarker();
    items[0] = edited;
    count = 1;
    selected = 0;
}

EditResult TMissionList::Modify() {
    if (selected >= count || SelectedIsEndMarker()) return EditResult::Ignored;
    items[selected] = edited;
    return EditResult::Done;
}

EditResult TMissionList::InsertAbove() {
    if (selected >= count) return EditResult::Ignored;
    // A full list keeps its end marker: nothing is pushed off the end.
    if (count >= mission::kMaxLines) return EditResult::Full;
    // Old and new places overlap, so the copy runs from the back: with count 3 and selected 1,
    // item 2 goes to 3, then item 1 to 2.
    std::copy_backward(items.begin() + selected, items.begin() + count, items.begin() + count + 1);
    items[selected] = edited;
    ++count;
    return EditResult::Done;
}

EditResult TMissionList::InsertBelow() {
    if (selected >= count || SelectedIsEndMarker()) return EditResult::Ignored;
    if (count >= mission::kMaxLines) return EditResult::Full;
    // Moved only after the check for room, so a full list keeps its selection.
    ++selected;
    return InsertAbove();
}

EditResult TMissionList::DeleteSelected() {
    if (count < 2 || selected >= count || SelectedIsEndMarker()) return EditResult::Ignored;
    std::copy(items.begin() + selected + 1, items.begin() + count, items.begin() + selected);
    --count;
    return EditResult::Done;
}

bool TMissionList::SelectLine(uint8_t line) {
    if (line >= count) return false;
    selected = line;
    // On an end marker the edited item survives, ready for InsertAbove to put it before the
    // marker.
    if (!SelectedIsEndMarker()) edited = items[line];
    return true;
}

void TMissionList::Assign(std::span<const TMissionItem> lines) {
    if (lines.empty()) {
        Reset();
        return;
    }
    size_t n = std::min(lines.size(), mission::kMaxLines);
    std::copy_n(lines.begin(), n, items.begin());
    count = static_cast<uint8_t>(n);
    selected = 0;
}

}  // namespace sky::console
