/*
 * Builds the form for the callout settings and moves their values between the controls and the
 * settings store. The widgets hold the only copy: Settings and SaveSettings read them afresh, and
 * LoadSettings writes into them. User edits and loaded values alike raise the widgets' change
 * signals, which end in the one changed_ hook. ShowCells and ShowStatus run the other way and only
 * display text.
 */
#include "console/callouts_group.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

#include "platform/elided_label.h"

namespace sky::console {
namespace {

// One row per callout kind: the widget's object name, its visible caption and the key its state is
// stored under. Changing a key loses the choice saved under the old one. The array takes its size
// from kCalloutKinds, so a row left out would still compile and leave null pointers.
struct KindControl {
    const char* name;
    const char* caption;
    const char* key;
};
// In the order of CalloutKind.
constexpr std::array<KindControl, kCalloutKinds> kKindControls = {{
    {"callout_link", "Link", "Callout link"},
    {"callout_arm", "Arm state", "Callout arm"},
    {"callout_mode", "Flight mode", "Callout mode"},
    {"callout_battery", "Battery", "Callout battery"},
    {"callout_gps", "GPS fix", "Callout GPS"},
    {"callout_waypoint", "Waypoints", "Callout waypoint"},
    {"callout_altitude", "Altitude", "Callout altitude"},
}};

// A template so that the caller gets its own widget type back and can create, name and assign in
// one expression.
template <typename W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

}  // namespace

CalloutsGroup::CalloutsGroup(QWidget* parent) : QGroupBox("Callouts", parent) {
    setObjectName("CalloutsGroup");
    // First-run values come from the settings struct itself, so the form and the callout core
    // cannot drift apart.
    const CalloutSettings defaults;
    auto* grid = new QGridLayout(this);
    grid->setVerticalSpacing(2);
    callouts_on = Named(new QCheckBox("Callouts", this), "callouts_on");
    callouts_on->setChecked(defaults.enabled);
    grid->addWidget(callouts_on, 0, 0);
    callout_volume = Named(new QSlider(Qt::Horizontal, this), "callout_volume");
    callout_volume->setRange(0, 100);
    callout_volume->setValue(defaults.volume);
    callout_volume->setToolTip("Volume");
    grid->addWidget(callout_volume, 0, 1, 1, 2);

    for (size_t k = 0; k < kCalloutKinds; ++k) {
        kind_boxes[k] = Named(new QCheckBox(kKindControls[k].caption, this), kKindControls[k].name);
        kind_boxes[k]->setChecked(defaults.kinds[k]);
        // Three boxes to a row, starting at grid row 1: index 5 lands in row 2, column 2, and
        // index 6 in row 3, column 0. A tenth kind would run into the battery line at row 4.
        grid->addWidget(kind_boxes[k], 1 + int(k) / 3, int(k) % 3);
    }

    auto* battery = new QHBoxLayout;
    battery->addWidget(new QLabel("Low under", this));
    cell_volts = Named(new QDoubleSpinBox(this), "cell_volts");
    // The spin box clamps whatever it is given, so a stored 5.0 loads as 4.2. Range and decimals
    // are set before the value, which is fitted to them.
    cell_volts->setRange(2.5, 4.2);
    cell_volts->setSingleStep(0.05);
    cell_volts->setDecimals(2);
    cell_volts->setSuffix(" V/cell");
    cell_volts->setValue(defaults.cell_low_volts);
    battery->addWidget(cell_volts);
    battery_cells = Named(new ElidedLabel(this), "battery_cells");
    battery->addWidget(battery_cells, 1);
    grid->addLayout(battery, 4, 0, 1, 3);
    // Puts the "not known yet" text in place until a cell count arrives.
    ShowCells(0, 0);

    auto* altitude = new QHBoxLayout;
    altitude->addWidget(new QLabel("Altitude every", this));
    altitude_step = Named(new QSpinBox(this), "altitude_step");
    altitude_step->setRange(1, 1000);
    altitude_step->setSuffix(" m");
    altitude_step->setValue(defaults.altitude_step_m);
    altitude->addWidget(altitude_step);
    altitude->addStretch();
    speak_replay = Named(new QCheckBox("Speak during replay", this), "speak_replay");
    altitude->addWidget(speak_replay);
    grid->addLayout(altitude, 5, 0, 1, 3);
    callout_status = Named(new ElidedLabel(this), "callout_status");
    grid->addWidget(callout_status, 6, 0, 1, 3);

    // The hook is looked up when a signal fires, so it may be set after construction, and until
    // then changes go nowhere. Connecting comes last, after the controls have their initial
    // values.
    auto changed = [this] {
        if (changed_) changed_();
    };
    for (QCheckBox* box : kind_boxes) connect(box, &QCheckBox::toggled, this, changed);
    connect(callouts_on, &QCheckBox::toggled, this, changed);
    connect(speak_replay, &QCheckBox::toggled, this, changed);
    connect(callout_volume, &QSlider::valueChanged, this, changed);
    // The signal's new value is dropped, since the lambda takes no arguments; whoever is called
    // reads the whole form instead.
    connect(cell_volts, &QDoubleSpinBox::valueChanged, this, changed);
    connect(altitude_step, &QSpinBox::valueChanged, this, changed);
}

CalloutSettings CalloutsGroup::Settings() const {
    CalloutSettings s;
    s.enabled = callouts_on->isChecked();
    s.volume = callout_volume->value();
    for (size_t k = 0; k < kCalloutKinds; ++k) s.kinds[k] = kind_boxes[k]->isChecked();
    s.cell_low_volts = static_cast<float>(cell_volts->value());
    s.altitude_step_m = altitude_step->value();
    return s;
}

// Not part of CalloutSettings, so a caller has to fetch it besides Settings.
bool CalloutsGroup::SpeakDuringReplay() const { return speak_replay->isChecked(); }

// Each control whose value really changes fires changed_ at once, so the hook can run several
// times and see a partly loaded form; the last call sees it complete. Any nonzero number loads as
// ticked.
void CalloutsGroup::LoadSettings(SettingsAccess& s) {
    const CalloutSettings defaults;
    callouts_on->setChecked(s.LoadInt("Callouts", defaults.enabled ? 1 : 0) != 0);
    callout_volume->setValue(s.LoadInt("Callout volume", defaults.volume));
    for (size_t k = 0; k < kCalloutKinds; ++k) {
        kind_boxes[k]->setChecked(s.LoadInt(kKindControls[k].key, defaults.kinds[k] ? 1 : 0) != 0);
    }
    cell_volts->setValue(s.LoadFloat("Callout cell volts", defaults.cell_low_volts));
    altitude_step->setValue(s.LoadInt("Callout altitude step", defaults.altitude_step_m));
    speak_replay->setChecked(s.LoadInt("Speak during replay", 0) != 0);
}

// The keys must match those in LoadSettings letter for letter, or a saved value is never found
// again.
void CalloutsGroup::SaveSettings(SettingsAccess& s) {
    s.SaveInt("Callouts", callouts_on->isChecked() ? 1 : 0);
    s.SaveInt("Callout volume", callout_volume->value());
    for (size_t k = 0; k < kCalloutKinds; ++k) {
        s.SaveInt(kKindControls[k].key, kind_boxes[k]->isChecked() ? 1 : 0);
    }
    s.SaveFloat("Callout cell volts", static_cast<float>(cell_volts->value()));
    s.SaveInt("Callout altitude step", altitude_step->value());
    s.SaveInt("Speak during replay", speak_replay->isChecked() ? 1 : 0);
}

// Zero cells means no guess yet, and the threshold is then ignored. It is the limit for the whole
// battery, not per cell: 3 cells at 3.5 V show "3 cells: 10.5 V".
void CalloutsGroup::ShowCells(int cells, float threshold_volts) {
    battery_cells->setText(
        cells == 0 ? QString("cells not known yet")
                   : QString("%1 cells: %2 V").arg(cells).arg(double(threshold_volts), 0, 'f', 1));
}

void CalloutsGroup::ShowStatus(const QString& text) { callout_status->setText(text); }

}  // namespace sky::console
