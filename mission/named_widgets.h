#pragma once
// Controls of the mission window carry their component names (and hints),
// so the window's parts and its tests find them by name.

#include <QPushButton>

namespace sky::console {

template <typename W>
W* Named(W* widget, const char* name, const char* hint = nullptr) {
    widget->setObjectName(name);
    if (hint != nullptr) widget->setToolTip(hint);
    return widget;
}

inline QPushButton* NamedButton(const char* caption, const char* name, const char* hint = nullptr) {
    return Named(new QPushButton(caption), name, hint);
}

}  // namespace sky::console
