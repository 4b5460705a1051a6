#pragma once
// The "PTR" tab: the camera pan/tilt/roll mount. The "Controls" group edits
// the control block (which channels steer the mount, gains, inversion,
// default mode); each axis group sets that axis's end stops, neutral, gain
// and inversion from its slider; the three sliders also move the mount live,
// at most once per 100 ms tick. The blocks are the copies the link keeps.

#include <array>

#include "config/config_tab.h"
#include "config/ptr_blocks.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sky {
class TTrackBar;
}

namespace sky::console {

class PtrTab : public ConfigTab {
    Q_OBJECT
public:
    // The controls of one axis group ("PAN", "TILT", "ROLL").
    struct AxisControls {
        TTrackBar* slider;
        QPushButton* lower_stop;
        QPushButton* upper_stop;
        QPushButton* neutral;
        QPushButton* deg45;
        QPushButton* deg90;
        QCheckBox* invert;
        QLabel* lower_label;
        QLabel* upper_label;
        QLabel* neutral_label;
        QLabel* gain_label;
        QLabel* status_label;
    };

    explicit PtrTab(ConfigTabContext& context, QWidget* parent = nullptr);

    std::vector<ConfigPacket> OpeningRequests() const override;
    void OnCameraPiece(uint8_t piece, Payload bytes) override;

    void Button57Click();  // Save CTRL
    void Button58Click();  // Reset ALL
    // An axis button: the end stop or the neutral takes the slider position.
    void StopClick(int axis, bool upper);
    void NeutralClick(int axis);
    // "45" / "90": the slider's offset from neutral stands for that angle.
    void AngleClick(int axis, int degrees);
    void InvertClick(int axis);
    void TrackBarChange();

    // The kept blocks.
    TPtrControl Control();
    TPtrAxis Axis(int axis);

    QComboBox* ComboBox12;  // pan channel
    QComboBox* ComboBox13;  // tilt channel
    QCheckBox* CheckBox32;  // pan inverted
    QCheckBox* CheckBox33;  // tilt inverted
    QLineEdit* Edit1;       // pan gain %
    QLineEdit* Edit2;       // tilt gain %
    QComboBox* ComboBox14;  // default PTR mode
    QComboBox* ComboBox15;  // diff. speed
    QPushButton* Button57;
    QPushButton* Button58;
    QLabel* Label92;  // pan angle
    QLabel* Label93;  // tilt angle
    std::array<AxisControls, ptr::kAxes> axes;

private:
    // Names of one axis group's controls, in the order of AxisControls.
    struct AxisNames {
        const char* title;
        const char* names[12];
    };
    void Build();
    QGroupBox* BuildControls();
    QGroupBox* BuildAxis(int axis, const AxisNames& names);
    void Refresh();
    void ShowAxisValues(int axis, const TPtrAxis& block);
    void SendAxis(int axis, const TPtrAxis& block);
    void ShowStatus(const TPtrStatus& status);
};

}  // namespace sky::console
