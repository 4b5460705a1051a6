#pragma once
// The mission window "Talvane Q Mission Control": the mission list and its
// editor, upload and read-back, the map view and the NMEA output group.
// Protocol, file and geometry rules live in the mission core; this class
// moves values between the controls and the core.

#include <QWidget>
#include <array>

#include "link/link.h"
#include "mission/map_view.h"
#include "mission/mission_dialogs.h"
#include "mission/mission_list.h"
#include "mission/mission_transfer.h"
#include "mission/nmea_output.h"
#include "store/settings_access.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSlider;
class QTimer;

namespace sky::console {

class TMapArea;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    TForm2(TLink& link, SettingsAccess& settings, LinkPortFactory make_nmea_port,
           const PortNameProvider& port_names, TMissionDialogs dialogs = {},
           UtcClock clock = CurrentUtcTime, QWidget* parent = nullptr);

    // Called by the station's link events.
    void OnMissionItem(Payload item);  // message 29
    void OnGpsMessage();               // after message 34 is stored
    void OnHomeChanged();              // the board's home block (27/51)
    // The saved home was loaded into home_lat/home_lon: centre the map on it.
    void OpenOnHome();
    // The serial devices for the NMEA output were listed again.
    void SetNmeaPorts(const QStringList& names) { nmea_->SetPortNames(names); }

    const TMissionList& mission() const { return list_; }
    const TMapView& map_view() const { return view_; }
    QTimer& timer() { return *Timer1; }

    // Handlers, named after their controls.
    void ComboBox1Change();
    void ListBox1Click(int row);
    void Button2Click();   // MOD
    void Button3Click();   // Above
    void Button4Click();   // Below
    void Button5Click();   // Del
    void Button6Click();   // Load...
    void Button7Click();   // Save...
    void Button8Click();   // Write
    void Button9Click();   // Read
    void Button12Click();  // Set Map Home
    void Button13Click();  // Goto Home
    void CheckBox1Click();
    void CheckBox2Click();
    void TrackBar1Change(int position);
    void Timer1Timer();

private:
    void BuildMissionPart();
    void BuildMapPart();
    QWidget* BuildMapControls();
    void RebuildMissionList();
    void ShowItem();
    void ShowEditFields();
    bool ReadEditorFields();
    void ReportEdit(EditResult result);
    void ApplyLoadedFile(const std::string& path);
    void WriteStep();
    void TrackMission();
    void RedrawMap();
    TLatLon Home() const;

    TLink& link_;
    SettingsAccess& settings_;
    TMissionDialogs dialogs_;
    TMissionList list_;
    TMissionWriter writer_;
    TMissionReader reader_;
    TMapView view_;
    std::vector<TLatLon> path_points_;
    QString applied_chooser_text_;

    QComboBox* ComboBox1;
    std::array<QLineEdit*, 4> fields_;  // p1t .. p4t
    QListWidget* ListBox1;
    QPushButton *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8, *Button9;
    QLabel *Label4, *Label8;
    TMapArea* Image1;
    QMenu* MapMenu;
    QSlider* TrackBar1;
    QLabel *Label9, *Label1, *khmLabel;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4;
    QPushButton *Button12, *Button13;
    TNmeaOutput* nmea_;
    QTimer* Timer1;
};

}  // namespace sky::console
