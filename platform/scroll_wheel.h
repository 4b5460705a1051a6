#pragma once
// In a window whose content scrolls, the mouse wheel scrolls: a combo box,
// slider or spin box under the pointer takes the wheel only once it has the
// focus (clicked or tabbed to), so scrolling past it never changes a value.

class QScrollArea;

namespace sky {

// The value controls in the area's content take the focus by click or Tab
// only, and the wheel over one without the focus scrolls the area. One event
// filter serves every area.
void ScrollPastValueControls(QScrollArea* area);

}  // namespace sky
