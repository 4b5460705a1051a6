#pragma once
// The window a message box or dialog is opened over. The window system does
// not show a box owned by a hidden window, and a modal one then blocks the
// windows it was opened from with nothing on screen to answer, so every box
// gets an owner that is shown.

#include <Qt>

class QWidget;

namespace sky {

// `wanted`'s window when it is shown; else the nearest shown window it was
// opened from (the main window for the station's windows); else the active
// window; else any shown main window; nullptr (a box of its own) when no
// window is shown.
QWidget* DialogOwner(QWidget* wanted);

// The flags of a window opened from `owner`: a window of its own, kept on top
// as its owner is (a window manager stacks an ordinary window opened from an
// always-on-top one behind it).
Qt::WindowFlags WindowFlagsFrom(const QWidget* owner);

}  // namespace sky
