#pragma once
// Windows that fit a small screen (a laptop at 1280 x 720, or any screen at
// 200 % scaling): at its first show a window larger than its screen's
// available area gets its content in a scroll area, becomes resizable and is
// made as large as the area allows; every window is placed inside the area,
// never at a negative position. Windows that fit keep their size.

#include <QMargins>
#include <QObject>

class QWidget;

namespace sky {

// Fits and places one window now. Idempotent: the content is put in a scroll
// area once.
void FitWindowToScreen(QWidget* window);

// The window's content changed size (larger fonts): a fixed-size window
// takes its new size hint, and a shown window is fitted again.
void RefitWindow(QWidget* window);

// A window already shown grows to its size hint when its content needs more
// room (a message longer than the one it opened with), staying on screen.
void GrowWindowToContents(QWidget* window);

// Installed on the application: fits every window at its first show, after
// the window's own show handling (which may set its size) has run.
class ScreenFit : public QObject {
public:
    explicit ScreenFit(QObject* parent = nullptr);
    ~ScreenFit() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace sky
