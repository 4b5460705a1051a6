#pragma once
// The "OSD&Sound" tab: what the board's on-screen display shows (block 70),
// its audio variometer (block 80) and sound mixer (block 90), and the
// one-shot commands that calibrate its voltage, current and signal-strength
// inputs and adjust the camera picture.

#include <array>

#include "config/config_tab.h"
#include "config/osd_config.h"
#include "config/sound_config.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSlider;

namespace sky::console {

class OsdSoundTab : public ConfigTab {
    Q_OBJECT
public:
    explicit OsdSoundTab(ConfigTabContext& context, QWidget* parent = nullptr);

    std::vector<ConfigPacket> OpeningRequests() const override;
    // Every custom field starts at "=off=" until block 70 arrives.
    void WindowShown() override;
    void OnConfigBlock(uint8_t block_id, Payload q) override;

    // The blocks as the controls hold them.
    TOsdConfig OsdConfig() const;
    TVarioConfig VarioConfig() const;
    TSoundMixer SoundMixer() const;

    void Button19Click();  // Read OSD
    void Button18Click();  // Write OSD
    void Button22Click();  // Set variometer
    void Button23Click();  // Set sound mixer
    // A custom field's group changed: its item list follows (field 0..2).
    void CustomGroupChange(int field);

    // OSD display items.
    QCheckBox* CheckBox13;  // AHI
    QCheckBox* CheckBox9;   // Speed
    QCheckBox* CheckBox10;  // Altitude
    QCheckBox* CheckBox14;  // Targets
    QCheckBox* CheckBox11;  // Home arrow
    QCheckBox* CheckBox12;  // Coordinates
    QCheckBox* CheckBox7;   // Timer
    QCheckBox* CheckBox22;  // RSSI
    QCheckBox* CheckBox16;  // Variometer
    QCheckBox* CheckBox15;  // Vector
    QCheckBox* CheckBox19;  // Shadow
    QCheckBox* CheckBox6;   // Battery
    QCheckBox* CheckBox20;  // invert SYN_IN
    QCheckBox* CheckBox21;  // NTSC
    QCheckBox* CheckBox23;  // RPTY
    QCheckBox* CheckBox26;  // AHI style: F16/SU25
    QComboBox* ComboBox6;   // whole OSD on/off
    QComboBox* ComboBox7;   // switching channel
    // Custom fields: group and item selector of each.
    std::array<QComboBox*, 3> group_boxes;  // cusbox11, cusbox21, cusbox31
    std::array<QComboBox*, 3> item_boxes;   // cusbox12, cusbox22, cusbox32
    QPushButton* Button19;
    QPushButton* Button18;

    // Variometer and sound mixer.
    QCheckBox* CheckBox8;   // Enabled
    QSlider* TrackBar3;     // range
    QSlider* TrackBar4;     // sensitivity, fixed
    QCheckBox* CheckBox18;  // Use MS5611
    QCheckBox* CheckBox17;  // Cut on throttle
    QPushButton* Button22;
    QSlider* TrackBar5;  // voice
    QSlider* TrackBar6;  // variometer
    QPushButton* Button23;

    // Voltage and current.
    QLineEdit* Edit6;  // Vbat1
    QLineEdit* Edit7;  // Vbat2
    QLineEdit* Edit8;  // current
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button6;
    QPushButton* Button8;   // ZERO
    QPushButton* Button25;  // Display on/off
    QComboBox* ComboBox8;   // current sensor range
    QPushButton* Button20;
    QPushButton* Button7;  // Reset all
    // RSSI and camera.
    QPushButton* Button34;
    QPushButton* Button35;
    QPushButton* Button26;
    QPushButton* Button27;
    QPushButton* Button31;
    QPushButton* Button32;

private:
    void Build();
    QGroupBox* BuildOsd();
    QGroupBox* BuildVario();
    QGroupBox* BuildMixer();
    QGroupBox* BuildPower();
    QWidget* BuildRssiAndCamera();
    void RebuildItems(int field);
    void SendCalibration(uint8_t which, QLineEdit* edit);
    void ShowOsd(const TOsdConfig& config);
};

}  // namespace sky::console
