/*
 * Finds a window that is on screen to open a dialog over, trying ever less related candidates, and
 * works out the flags for a window opened from another.
 */
#include "platform/dialog_owner.h"

#include <QApplication>
#include <QWidget>

namespace sky {
namespace {

bool Shown(const QWidget* window) { return window->isVisible() && !window->isMinimized(); }

}  // namespace

QWidget* DialogOwner(QWidget* wanted) {
    // Each step goes to the top-level window around the parent, so widgets in between are never
    // tested. A null start skips the loop.
    for (QWidget* w = wanted ? wanted->window() : nullptr; w != nullptr;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (Shown(w)) return w;
    }
    if (QWidget* active = QApplication::activeWindow(); active != nullptr && Shown(active)) {
        return active;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The exact type leaves out dialogs, tool windows, popups and tooltips, which are
        // top-level widgets too.
        if (top->parentWidget() == nullptr && top->windowType() == Qt::Window && Shown(top)) {
            return top;
        }
    }
    return nullptr;
}

Qt::WindowFlags WindowFlagsFrom(const QWidget* owner) {
    Qt::WindowFlags flags = Qt::Window;
    if (owner != nullptr && owner->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    return flags;
}

}  // namespace sky
