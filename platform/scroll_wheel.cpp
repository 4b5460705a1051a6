/*
 * Redirects wheel events from combo boxes, spin boxes and sliders to the enclosing scroll area
 * while the control lacks focus. ScrollPastValueControls goes through the widgets the area holds
 * at that moment and installs one shared event filter on the matching ones, so controls added
 * later need another call.
 */
#include "platform/scroll_wheel.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace sky {
namespace {

constexpr const char* kFilterName = "sky_scroll_past_value_controls";

// QScrollBar is itself a QAbstractSlider, so it has to be ruled out before the slider test.
bool TakesWheelAsValue(QWidget* w) {
    if (qobject_cast<QScrollBar*>(w) != nullptr) return false;  // the area's own
    return qobject_cast<QComboBox*>(w) != nullptr || qobject_cast<QAbstractSpinBox*>(w) != nullptr ||
           qobject_cast<QAbstractSlider*>(w) != nullptr;
}

// Hands the wheel over an unfocused control to the scroll area around it.
class WheelToScrollArea : public QObject {
public:
    explicit WheelToScrollArea(QObject* parent) : QObject(parent) { setObjectName(kFilterName); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto* control = static_cast<QWidget*>(watched);
        if (control->hasFocus()) return false;
        for (QWidget* w = control->parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                // The nearest enclosing area gets the event; returning true then keeps it from the
                // control.
                QCoreApplication::sendEvent(area->viewport(), event);
                return true;
            }
        }
        return false;
    }
};

QObject* Filter() {
    if (auto* filter = qApp->findChild<WheelToScrollArea*>(kFilterName,
                                                           Qt::FindDirectChildrenOnly)) {
        return filter;
    }
    // Owned by the application, so it outlives any single area.
    return new WheelToScrollArea(qApp);
}

}  // namespace

void ScrollPastValueControls(QScrollArea* area) {
    if (area->widget() == nullptr) return;
    QObject* filter = Filter();
    for (QWidget* w : area->widget()->findChildren<QWidget*>()) {
        if (!TakesWheelAsValue(w)) continue;
        // Under Qt::WheelFocus, the default for spin boxes, a wheel turn could itself give the
        // control focus.
        w->setFocusPolicy(Qt::StrongFocus);
        w->installEventFilter(filter);
    }
}

}  // namespace sky
