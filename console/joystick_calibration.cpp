/*
 * Polls one joystick from Open until the window is hidden. Open picks the stick, starts its ranges
 * afresh and starts a 50 ms timer; each timeout runs Refresh, which reads the source, widens
 * ranges_ and rewrites the labels. hideEvent stops the timer but leaves ranges_ as it is, so the
 * last ranges can still be read until the next reset.
 */
#include "console/joystick_calibration.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "platform/centre_on_parent.h"
#include "platform/widget_helpers.h"

namespace sky::console {
namespace {

constexpr const char* kAxisCaptions[] = {"X (roll)", "Y (pitch)", "Z (throttle)", "R (rudder)"};
constexpr const char* kValueNames[] = {"joy_x", "joy_y", "joy_z", "joy_r"};
constexpr const char* kRangeNames[] = {"joy_x_range", "joy_y_range", "joy_z_range", "joy_r_range"};

}  // namespace

JoystickCalibration::JoystickCalibration(JoystickSource& source, QWidget* parent)
    : QWidget(parent, Qt::Window), source_(&source) {
    setObjectName("JoystickCalibration");
    setWindowTitle("Joystick calibration");
    auto* grid = new QGridLayout(this);
    devices = MakeLabel(this, "joy_devices", "");
    devices->setWordWrap(true);
    grid->addWidget(devices, 0, 0, 1, 3);
    // Grid rows 1 to 4 hold the axes, below the device list in row 0. The order X, Y, Z, R must
    // match the array from which Refresh fills the labels.
    for (int k = 0; k < 4; ++k) {
        grid->addWidget(new QLabel(kAxisCaptions[k], this), k + 1, 0);
        values[k] = MakeLabel(this, kValueNames[k], "-");
        values[k]->setMinimumWidth(50);
        limits[k] = MakeLabel(this, kRangeNames[k], "-");
        limits[k]->setMinimumWidth(110);
        grid->addWidget(values[k], k + 1, 1);
        grid->addWidget(limits[k], k + 1, 2);
    }
    auto* hint = new QLabel(
        "Move every axis to both ends: each range should reach about 0 and 65535, and a "
        "released stick should rest near 32768.",
        this);
    hint->setWordWrap(true);
    grid->addWidget(hint, 5, 0, 1, 3);
    QPushButton* reset = MakeButton(this, "joy_reset", "Reset ranges");
    grid->addWidget(reset, 6, 0);
    timer = new QTimer(this);
    timer->setInterval(50);
    connect(timer, &QTimer::timeout, this, [this] { Refresh(); });
    connect(reset, &QPushButton::clicked, this, [this] { ResetRanges(); });
    CentreOnParentAtFirstShow(this);
}

void JoystickCalibration::Open(int index) {
    // index_ has to be set first, because ResetRanges refreshes at once and reads that stick.
    index_ = index;
    ResetRanges();
    show();
    raise();
    activateWindow();
    timer->start();
}

void JoystickCalibration::hideEvent(QHideEvent* event) {
    timer->stop();
    QWidget::hideEvent(event);
}

void JoystickCalibration::ResetRanges() {
    ranges_ = TAxisRanges{};
    Refresh();
}

void JoystickCalibration::Refresh() {
    const std::vector<std::string> names = source_->Names();
    QStringList lines;
    for (size_t i = 0; i < names.size(); ++i) {
        lines.append(QStringLiteral("#%1: %2").arg(i + 1).arg(QString::fromStdString(names[i])));
    }
    devices->setText(lines.isEmpty() ? QStringLiteral("No joystick is attached.")
                                     : lines.join('\n'));
    // Sticks count from 1 for the user and from 0 in the code: index_ 0 is titled #1.
    setWindowTitle(QStringLiteral("Joystick calibration: #%1").arg(index_ + 1));

    TJoyPosition position;
    // A failed read shows dashes for the values but keeps the ranges already reached, so a stick
    // unplugged for a moment loses no progress. Only when nothing has been read since the reset do
    // the ranges show dashes too.
    if (!source_->Read(index_, position)) {
        for (QLabel* value : values) value->setText("-");
        if (!ranges_.seen) {
            for (QLabel* limit : limits) limit->setText("-");
        }
        return;
    }
    ranges_.Add(position);
    const std::array<uint16_t, 4> raw{position.x, position.y, position.z, position.r};
    for (size_t k = 0; k < raw.size(); ++k) {
        values[k]->setText(QString::number(raw[k]));
        limits[k]->setText(QStringLiteral("%1 .. %2").arg(ranges_.low[k]).arg(ranges_.high[k]));
    }
}

}  // namespace sky::console
