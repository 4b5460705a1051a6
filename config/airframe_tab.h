#pragma once
// The "Custom Airframe" tab: the mixing matrix, trims, neutral points, fast
// outputs, frame type, alternate functions and name of the airframe record
// (block 60; trims alone are block 69), the presets, and ".airframe" files
// that also carry the main window's board configuration block.
//
// The record the link keeps is the single source: a report, a preset or a
// file replaces it and the whole tab is redrawn from it; "Write", "Trims Wr"
// and "Save..." first take the whole tab into it.

#include <functional>

#include "config/airframe.h"
#include "config/config_tab.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QTableWidget;

namespace sky::console {

// The tab's file dialogs and message box, passed in so a test can answer.
struct TAirframeDialogs {
    // A path to load from or save to; empty when the user cancels.
    std::function<QString()> open_path;
    std::function<QString()> save_path;
    std::function<void(const QString&)> show_message;
};

// File dialogs on "Custom Airframe(*.airframe)" in ".", message boxes over parent.
TAirframeDialogs StandardAirframeDialogs(QWidget* parent);

// The main window's "Board Configuration" group, as the airframe file and
// "Write" use it. The block itself is the one the link keeps.
struct TBoardConfigHooks {
    // Takes the group's controls into the kept block; false (the conversion
    // error already shown) when a gain holds no number.
    std::function<bool()> take_controls;
    // Shows the kept block in the group's controls.
    std::function<void()> show_block;
    // The group's "Write": the block from the controls, sent to the board.
    std::function<void()> write;
};

class AirframeTab : public ConfigTab {
    Q_OBJECT
public:
    // Empty members of dialogs are filled with the standard ones; empty
    // board configuration hooks leave the kept block as it is.
    AirframeTab(ConfigTabContext& context, TBoardConfigHooks board_config,
                TAirframeDialogs dialogs = {}, QWidget* parent = nullptr);

    std::vector<ConfigPacket> OpeningRequests() const override;
    void OnConfigBlock(uint8_t block_id, Payload q) override;

    void Button15Click();        // Read
    void Button16Click();        // Write
    void Button12Click();        // Trims Rd
    void Button17Click();        // Trims Wr
    void cf_preset_loadClick();  // Load (preset)
    void Button13Click();        // Save...
    void Button14Click();        // Load...

    // The record to the controls.
    void Refresh();

    QTableWidget* StringGrid1;
    QButtonGroup* RadioGroup1;  // Airplane 0, Copter 1
    QCheckBox* CheckBox4;       // fast M1..M4
    QCheckBox* CheckBox5;       // fast M5..M8
    QLineEdit* MaskEdit1;
    std::array<QComboBox*, 4> cf_ap;                   // cf5ap..cf8ap
    std::array<QSlider*, airframe::kOutputs> cf_trim;  // cf1trim..cf8trim
    std::array<QSlider*, airframe::kOutputs> cf_nt;    // cf1nt..cf8nt
    QComboBox* cf_preset;
    QPushButton* cf_preset_load;
    QPushButton* Button15;
    QPushButton* Button16;
    QPushButton* Button12;
    QPushButton* Button17;
    QPushButton* Button13;
    QPushButton* Button14;

private:
    void Build();
    QWidget* BuildMatrix();
    QWidget* BuildOutputs();
    QWidget* BuildSettings();
    // The tab into the record; false, with the message shown and nothing
    // changed, when the matrix holds something that is no whole number.
    bool Validate();
    std::span<uint8_t> Record();
    void SetRecord(std::span<const uint8_t> bytes);

    TBoardConfigHooks board_config_;
    TAirframeDialogs dialogs_;
};

}  // namespace sky::console
