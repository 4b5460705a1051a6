#pragma once
// "Calibrate": a small window that lists the attached joysticks by name and
// shows the chosen stick's four raw axes with the smallest and largest value
// each has reached, so the user can check that every axis covers its range.

#include <QWidget>
#include <array>

#include "console/joystick_control.h"

class QLabel;
class QTimer;

namespace sky::console {

class JoystickCalibration : public QWidget {
public:
    JoystickCalibration(JoystickSource& source, QWidget* parent);

    void SetSource(JoystickSource& source) { source_ = &source; }
    // Shows the window for joystick `index` (0 or 1), its ranges started afresh.
    void Open(int index);
    // One refresh: the device list, the axes and their ranges.
    void Refresh();
    void ResetRanges();

    const TAxisRanges& ranges() const { return ranges_; }

    QLabel* devices;
    std::array<QLabel*, 4> values;  // X, Y, Z, R: the raw value
    std::array<QLabel*, 4> limits;  // the range reached
    QTimer* timer;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    JoystickSource* source_;
    int index_ = 0;
    TAxisRanges ranges_;
};

}  // namespace sky::console
