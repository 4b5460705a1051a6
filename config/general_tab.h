#pragma once
// The "General" tab: navigation limits, return-to-base conditions, receiver
// and sensors (block 2), the flight-mode channel (block 3) and the mode of
// the active flight-mode switch position (block 4), and the one-shot
// calibration commands.

#include "config/config_tab.h"
#include "config/general_config.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace sky::console {

class GeneralTab : public ConfigTab {
    Q_OBJECT
public:
    explicit GeneralTab(ConfigTabContext& context, QWidget* parent = nullptr);

    std::vector<ConfigPacket> OpeningRequests() const override;
    void OnConfigBlock(uint8_t block_id, Payload q) override;

    // Handlers.
    void Button1Click();     // Read: blocks 2, 3 and 10
    void Button2Click();     // Write: block 2 from the controls
    void ComboBox3Change();  // flight-mode channel
    void ComboBox2Change();  // mode of the active switch position

    // Block 2 into the controls, as a received block fills them.
    void ShowGeneral(const TGeneralConfig& g);
    // The labels beside the up-down controls: 0.1 degree for the two
    // adjustments, whole degrees for the declination.
    void ShowAdjustLabels();

    QLineEdit* spd_t;
    QLineEdit* circle_t;
    QLineEdit* safealt_t;
    QLineEdit* thrmax_t;
    QLineEdit* aspd_min;
    QLineEdit* aspd_max;
    QLineEdit* Edit5;   // battery capacity
    QLineEdit* Edit16;  // roll limit
    QLineEdit* Edit17;  // pitch-up limit
    QLineEdit* Edit18;  // pitch-down limit
    QCheckBox* rc_lost_t;
    QCheckBox* rc_jit_t;
    QCheckBox* bat_low_t;
    QCheckBox* bat_crit_t;
    QCheckBox* mis_int_t;
    QCheckBox* CheckBox1;  // the second "Interrupt mission", always disabled
    QCheckBox* autoland_t;
    QComboBox* ComboBox1;   // receiver type
    QComboBox* ComboBox9;   // impact sensor
    QComboBox* ComboBox10;  // vibration level
    QCheckBox* CheckBox28;  // Stop MAG auto-adjust
    QComboBox* ComboBox11;  // airspeed sensor
    QSpinBox* UpDown1;      // board pitch adjust, 0.1 degree
    QSpinBox* UpDown2;      // board roll adjust, 0.1 degree
    QSpinBox* UpDown3;      // magnetic declination, degree
    QLabel* Label35;
    QLabel* Label38;
    QLabel* Label39;
    QComboBox* ComboBox3;   // flight-mode channel
    QLabel* fm_sel;         // active flight-mode switch position
    QComboBox* ComboBox2;   // mode of that position
    QPushButton* Button1;   // Read
    QPushButton* Button2;   // Write
    QPushButton* Button3;   // Neutral
    QPushButton* Button29;  // THR MIN
    QPushButton* Button30;  // THR MAX
    QPushButton* Button28;  // Raw display
    QPushButton* Button33;  // airspeed ZERO
    QPushButton* Button59;  // fuel Set Min
    QPushButton* Button60;  // fuel Set Max

private:
    QGroupBox* BuildLimits();
    QGroupBox* BuildReturnConditions();
    QGroupBox* BuildSensors();
    QGroupBox* BuildFlightModes();
    QGroupBox* BuildCalibration();
    // The edit boxes' numbers in write order; false after the error box
    // for the first box that holds no whole number.
    bool ReadNumbers(TGeneralConfig& g);
    void OneShot(QPushButton* button, const ConfigPacket& packet);
};

}  // namespace sky::console
