#pragma once
// The mission window "Talvane Q Mission Control": the mission list and its
// editor, upload and read-back, the map view and the NMEA output group.
// Protocol, file and geometry rules live in the mission core; this class
// moves values between the controls and the core. The map is its own part
// (TMapPanel); the window wires it to the mission list and its timer.

#include <QWidget>
#include <array>

#include "link/link.h"
#include "mission/map_panel.h"
#include "mission/mission_dialogs.h"
#include "mission/mission_list.h"
#include "mission/mission_transfer.h"
#include "mission/nmea_output.h"
#include "mission/survey_tool.h"
#include "mission/terrain_controls.h"
#include "store/settings_access.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace sky::console {

class TForm2 : public QWidget {
    Q_OBJECT
public:
    TForm2(TLink& link, SettingsAccess& settings, TMapTiles tiles, LinkPortFactory make_nmea_port,
           const PortNameProvider& port_names, TMissionDialogs dialogs = {},
           UtcClock clock = CurrentUtcTime, TMissionTransfer::Clock transfer_clock = {},
           QWidget* parent = nullptr);

    // Called by the station's link events.
    void OnMissionItem(Payload item);  // message 29
    void OnGpsMessage();               // after message 34 is stored
    void OnHomeChanged();              // the board's home block (27/51)
    // The saved home was loaded into home_lat/home_lon: centre the map on it.
    void OpenOnHome();
    // The serial devices for the NMEA output were listed again.
    void SetNmeaPorts(const QStringList& names) { nmea_->SetPortNames(names); }
    // After the store opened: the elevation folder and the clearance limit.
    void LoadTerrainSettings();

    const TMissionList& mission() const { return list_; }
    const TMapView& map_view() const { return map_->view(); }
    TMapPanel& map() { return *map_; }
    TTerrainControls& terrain() { return *terrain_; }
    TSurveyTool& survey() { return *survey_; }
    // Where the survey's time estimate takes the board's target speed (km/h) from.
    void SetCruiseSpeedSource(std::function<std::optional<double>()> source) {
        cruise_speed_ = std::move(source);
    }
    QTimer& timer() { return *Timer1; }

    // Handlers, named after their controls.
    void ComboBox1Change();
    void ListBox1Click(int row);
    void Button2Click();  // MOD
    void Button3Click();  // Above
    void Button4Click();  // Below
    void Button5Click();  // Del
    void Button6Click();  // Load...
    void Button7Click();  // Save...
    void Button8Click();  // Write
    void Button9Click();  // Read
    void Timer1Timer();

signals:
    // The window was opened: the board's home is to be asked for.
    void Opened();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildMissionPart();
    void RebuildMissionList();
    void ShowItem();
    void ShowEditFields();
    bool ReadEditorFields();
    void ReportEdit(EditResult result);
    void ApplyLoadedFile(const std::string& path);
    void ReportTransfer();
    void ShowTransferButtons();
    // True, with the reason shown, while the link is watched.
    bool RefuseWhileWatching();
    void TrackMission();
    TLatLon Home() const;
    bool HomeFromBoard() const { return link_.telemetry.home_from_board; }
    EditResult PlaceSurveyLines(std::span<const TMissionItem> lines, TSurveyPlacement placement);

    TLink& link_;
    SettingsAccess& settings_;
    TMissionDialogs dialogs_;
    TMissionList list_;
    TMissionTransfer transfer_;
    QString applied_chooser_text_;

    QComboBox* ComboBox1;
    std::array<QLineEdit*, 4> fields_;  // p1t .. p4t
    QListWidget* ListBox1;
    QPushButton *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8, *Button9;
    QLabel *Label4, *Label8;
    QLabel* HomeSource;      // whether the home is the board's or the map's saved one
    QLabel* TransferStatus;  // how the last write or read ended, until the next one
    TMapPanel* map_;
    TSurveyTool* survey_;
    std::function<std::optional<double>()> cruise_speed_;
    TNmeaOutput* nmea_;
    TTerrainControls* terrain_;
    QTimer* Timer1;
};

}  // namespace sky::console
