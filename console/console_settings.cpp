// The console settings: every key is loaded in a fixed order and applied to
// its control before the next is loaded, and saved when the window closes.
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>

#include "console/callouts_group.h"
#include "console/flightgear_group.h"
#include "console/joystick_group.h"
#include "console/measurements_group.h"
#include "console/navigation_group.h"
#include "console/telemetry_panel.h"
#include "console/tform1.h"
#include "mission/map_home_setting.h"
#include "platform/widget_helpers.h"

namespace sky::console {
namespace {

// The codepad's design size.
constexpr int32_t kEditorWidth = 528;
constexpr int32_t kEditorHeight = 534;

// The stored number is a position in the box's list, so reordering the entries changes what an old
// setting selects.
void LoadIndex(SettingsAccess& s, const char* key, int32_t def, QComboBox* box) {
    SelectIndex(box, s.LoadInt(key, def));
}

// A missing key counts as unticked; any stored number other than 0 ticks the box.
void LoadChecked(SettingsAccess& s, const char* key, QCheckBox* box) {
    box->setChecked(s.LoadInt(key, 0) != 0);
}

// QSlider clamps the value to its range, so a stored trim beyond the slider's ends lands on the
// nearer end.
void LoadPosition(SettingsAccess& s, const char* key, QSlider* slider) {
    slider->setValue(s.LoadInt(key, 0));
}

}  // namespace

void TForm1::LoadSettings(SettingsAccess& s) {
    LoadIndex(s, "RCrate", 2, telemetry->RCrate);
    LoadIndex(s, "Servorate", 2, telemetry->Servorate);
    LoadIndex(s, "IMUrate", 3, telemetry->IMUrate);
    LoadIndex(s, "NAVrate", 2, navigation->NAVrate);
    LoadIndex(s, "CRDrate", 2, navigation->CRDrate);
    LoadIndex(s, "VOLTrate", 1, measurements->VOLTrate);
    LoadIndex(s, "Exponent", 2, joystick->ComboBox3);
    LoadIndex(s, "Joystick number", 0, joystick->ComboBox4);
    LoadIndex(s, "Update rate", 2, joystick->ComboBox5);
    // Called by hand with the loaded index in place, so it has to stay after the line above.
    joystick->ComboBox5Change();
    LoadChecked(s, "Roll reverse", joystick->jrollrev);
    LoadChecked(s, "Pitch reverse", joystick->jpitchrev);
    LoadChecked(s, "Yaw reverse", joystick->jyawrev);
    LoadChecked(s, "Throttle reverse", joystick->jthrrev);
    LoadPosition(s, "Roll trim", joystick->jrolltrim);
    LoadPosition(s, "Pitch trim", joystick->jpitchtrim);
    LoadPosition(s, "Yaw trim", joystick->jyawtrim);
    flightgear->LoadPath(s);
    logfile_num = s.LoadInt("Logfile_num", 1);
    UseMapHome(link_.telemetry, LoadMapHome(s));
    // The hook is optional and runs after UseMapHome, so whoever listens finds the loaded home in
    // place.
    if (hooks_.map_home_loaded) hooks_.map_home_loaded();
    QWidget* codepad = windows_->Get(StationWindow::Codepad);
    const int32_t width = s.LoadInt("Editor width", kEditorWidth);
    const int32_t height = s.LoadInt("Editor height", kEditorHeight);
    codepad->resize(width, height);
    callouts->LoadSettings(s);
    LoadIndex(s, "Display", 0, display_theme);
    // Takes the index the box ended up with, not the stored number, so the theme and the box
    // agree.
    SetDisplayTheme(display_theme->currentIndex());
}

// Writes under the same key strings LoadSettings reads; a new setting here needs a line in both,
// with the same key and the same meaning of the number.
void TForm1::SaveSettings(SettingsAccess& s) {
    s.SaveInt("RCrate", telemetry->RCrate->currentIndex());
    s.SaveInt("Servorate", telemetry->Servorate->currentIndex());
    s.SaveInt("IMUrate", telemetry->IMUrate->currentIndex());
    s.SaveInt("CRDrate", navigation->CRDrate->currentIndex());
    s.SaveInt("NAVrate", navigation->NAVrate->currentIndex());
    s.SaveInt("VOLTrate", measurements->VOLTrate->currentIndex());
    s.SaveInt("Exponent", joystick->ComboBox3->currentIndex());
    s.SaveInt("Joystick number", joystick->ComboBox4->currentIndex());
    s.SaveInt("Update rate", joystick->ComboBox5->currentIndex());
    // 1 and 0 are what LoadChecked turns back into ticked and unticked.
    s.SaveInt("Roll reverse", joystick->jrollrev->isChecked() ? 1 : 0);
    s.SaveInt("Pitch reverse", joystick->jpitchrev->isChecked() ? 1 : 0);
    s.SaveInt("Yaw reverse", joystick->jyawrev->isChecked() ? 1 : 0);
    s.SaveInt("Throttle reverse", joystick->jthrrev->isChecked() ? 1 : 0);
    s.SaveInt("Roll trim", joystick->jrolltrim->value());
    s.SaveInt("Pitch trim", joystick->jpitchtrim->value());
    s.SaveInt("Yaw trim", joystick->jyawtrim->value());
    s.SaveInt("Logfile_num", logfile_num);
    QWidget* codepad = windows_->Get(StationWindow::Codepad);
    // QWidget's width and height leave out the window frame, as resize does, so the codepad keeps
    // its size from run to run instead of growing by the frame.
    s.SaveInt("Editor width", codepad->width());
    s.SaveInt("Editor height", codepad->height());
    callouts->SaveSettings(s);
    s.SaveInt("Display", display_theme->currentIndex());
}

}  // namespace sky::console
