#pragma once
// "Joystick Control": the joystick standing in for the radio. Timer3 polls
// the chosen stick, the bars show the shaped axes and, while "Enabled" is
// ticked, they go to the board as message 16.

#include <QGroupBox>
#include <cstdint>
#include <functional>

#include "console/joystick_control.h"
#include "link/link.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace sky {
class TGauge;
}  // namespace sky

namespace sky::console {

class JoystickCalibration;

class JoystickGroup : public QGroupBox {
public:
    explicit JoystickGroup(TLink& link, QWidget* parent = nullptr);
    ~JoystickGroup() override;

    // The system's joysticks; without a source there are none.
    void SetSource(JoystickSource* source);
    // The clock that dates the stick's readings, in milliseconds.
    void SetClock(std::function<int64_t()> now_ms) { now_ms_ = std::move(now_ms); }

    // Poll interval of the update-rate item: 500, 200, 100 or 50 ms.
    void ComboBox5Change();
    // One poll: status, bars and, when enabled, message 16.
    void Timer3Timer();
    // "Calibrate": the window with the chosen stick's raw axes and ranges.
    void Button8Click();

    TJoystickSettings Settings() const;
    int JoystickIndex() const;
    JoystickCalibration& calibration() { return *calibration_; }

    QCheckBox* CheckBox6;  // Enabled
    QLabel* jstatus;
    QComboBox* ComboBox3;  // expo
    QComboBox* ComboBox4;  // joystick number
    QComboBox* ComboBox5;  // update rate
    QSlider* jrolltrim;
    QSlider* jpitchtrim;
    QSlider* jyawtrim;
    QCheckBox* jrollrev;
    QCheckBox* jpitchrev;
    QCheckBox* jyawrev;
    QCheckBox* jthrrev;
    TGauge* jrollbar;
    TGauge* jpitchbar;
    TGauge* jthrbar;
    TGauge* jyawbar;
    QPushButton* Button8;  // Calibrate
    QTimer* Timer3;

private:
    // The source when the program has no joystick driver.
    class NoJoysticks : public JoystickSource {
    public:
        std::vector<std::string> Names() override { return {}; }
        bool Read(int, TJoyPosition&) override { return false; }
    };

    TLink& link_;
    NoJoysticks no_joysticks_;
    JoystickSource* source_ = &no_joysticks_;
    TJoystickPoller poller_;
    std::function<int64_t()> now_ms_;
    JoystickCalibration* calibration_;
};

}  // namespace sky::console
