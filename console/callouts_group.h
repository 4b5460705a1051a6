#pragma once
// "Callouts": spoken callouts on or off, their volume, one tick box per kind,
// the battery threshold per cell with the cells guessed, the altitude step,
// speaking during a replay, and a status line (the last callout, or why
// callouts are off).

#include <QGroupBox>
#include <array>
#include <functional>

#include "console/callouts.h"
#include "store/settings_access.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace sky::console {

class CalloutsGroup : public QGroupBox {
public:
    explicit CalloutsGroup(QWidget* parent = nullptr);

    CalloutSettings Settings() const;
    bool SpeakDuringReplay() const;
    // Runs whenever the user changes a control.
    void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    // Loaded at first show, saved at close, like the other console settings.
    void LoadSettings(SettingsAccess& s);
    void SaveSettings(SettingsAccess& s);

    // The battery's cells as guessed (0: not yet) and the threshold they give.
    void ShowCells(int cells, float threshold_volts);
    void ShowStatus(const QString& text);

    QCheckBox* callouts_on;
    QSlider* callout_volume;
    std::array<QCheckBox*, kCalloutKinds> kind_boxes;
    QDoubleSpinBox* cell_volts;
    QLabel* battery_cells;
    QSpinBox* altitude_step;
    QCheckBox* speak_replay;
    QLabel* callout_status;

private:
    std::function<void()> changed_;
};

}  // namespace sky::console
