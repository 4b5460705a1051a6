#pragma once
// The "Antenna Tracker" tab: the reference positions, slew speed, reversing
// and tracking of an antenna tracker the board drives (block 10), and two
// sliders that move it live. The block itself is the copy the link keeps;
// the sliders show the live position, not the stored references.
//
// A reported block sets the check boxes; when any of them changed, the block
// is written back once with the reported flags. The link then arms the echo
// guard, and while it is above 0 the handlers of the check boxes and the
// speed stay silent.

#include "config/config_tab.h"
#include "config/tracker_config.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace sky {
class TTrackBar;
}

namespace sky::console {

class TrackerTab : public ConfigTab {
    Q_OBJECT
public:
    explicit TrackerTab(ConfigTabContext& context, QWidget* parent = nullptr);

    std::vector<ConfigPacket> OpeningRequests() const override;
    void WindowShown() override;
    void OnConfigBlock(uint8_t block_id, Payload q) override;

    void Button9Click();   // SET
    void Button10Click();  // GOTO
    void Button11Click();  // AAT Reset
    void TrackBarChange();
    void ComboBox5Change();
    void CheckBoxClick();

    // The block as the link keeps it.
    TTrackerConfig Block();

    TTrackBar* TrackBar1;  // pan
    TTrackBar* TrackBar2;  // tilt
    QComboBox* ComboBox4;  // reference of SET and GOTO
    QPushButton* Button9;
    QPushButton* Button10;
    QComboBox* ComboBox5;  // speed
    QCheckBox* CheckBox2;  // Pan Rev
    QCheckBox* CheckBox3;  // Tilt Rev
    QPushButton* Button11;
    QCheckBox* CheckBox27;  // Tracking Enabled

private:
    void Build();
    void Store(const TTrackerConfig& config);
    void SendBlock(const TTrackerConfig& config);
    bool Guarded() { return link().flags.ConfigEchoGuard != 0; }
};

}  // namespace sky::console
