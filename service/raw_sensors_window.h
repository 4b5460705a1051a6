#pragma once
// "Raw sensors data" (TForm6): the nine raw readings and their noise values
// while the board streams them; "Stop and Close" ends the stream.

#include <QWidget>
#include <array>

#include "link/link.h"
#include "service/raw_sensors.h"

class QLabel;
class QPushButton;

namespace sky::console {

class TForm6 : public QWidget {
    Q_OBJECT
public:
    explicit TForm6(TLink& link, QWidget* parent = nullptr);

    // A raw sample was stored in the telemetry: shows the window if it is
    // hidden, then the readings and their noise values.
    void OnRawSample(const TTelemetry& telemetry);
    void Button1Click();  // Stop and Close

    // Label7..9, Label14..16, Label26..28, in reading order.
    std::array<QLabel*, kRawReadingCount> value_labels{};
    // Label10..12, Label17..19, Label29..31.
    std::array<QLabel*, kRawReadingCount> noise_labels{};
    QPushButton* Button1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TLink& link_;
    RawSensorNoise noise_;
    bool placed_ = false;
};

}  // namespace sky::console
