#pragma once
// "Joystick Control": the controls and saved choices of the joystick stand-in
// for the radio. Polling and sending come with the joystick driver.

#include <QGroupBox>
#include <array>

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


class JoystickGroup : public QGroupBox {
public:
    explicit JoystickGroup(QWidget* parent = nullptr);

    // Poll interval of the update-rate item: 500, 200, 100 or 50 ms.
    void ComboBox5Change();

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
};

}  // namespace sky::console
