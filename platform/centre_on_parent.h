#pragma once
// Windows that open centred on the main window the first time they appear;
// after that they stay wherever the user moved them.

#include <QEvent>
#include <QRect>
#include <QWidget>

namespace sky {

class CentreOnParentOnce : public QObject {
public:
    explicit CentreOnParentOnce(QWidget* window) : QObject(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && window->parentWidget() != nullptr) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(window->parentWidget()->frameGeometry().center());
            window->move(frame.topLeft());
            window->removeEventFilter(this);
        }
        return false;
    }
};

// The window (which owns the helper) is centred on its parent at its first show.
inline void CentreOnParentAtFirstShow(QWidget* window) { new CentreOnParentOnce(window); }

}  // namespace sky
