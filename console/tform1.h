#pragma once
// The main window: live telemetry, the artificial horizon, the board
// commands and the console settings. The serial connection ("GCS Link"),
// the program start and the recorder are not part of it: their group widget
// and their timer steps are passed in.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "console/board_commands.h"
#include "console/horizon.h"
#include "console/telemetry_age.h"
#include "console/window_set.h"
#include "link/link.h"
#include "store/board_code_settings.h"
#include "store/settings_access.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace sky::console {

class BoardConfigGroup;
class CalloutsGroup;
class CompassGroup;
class Dialogs;
class FirmwareGroup;
class FlightGearGroup;
class JoystickGroup;
class MeasurementsGroup;
class NavigationGroup;
class TelemetryPanel;

// The parts of the timer ticks that belong to others.
struct TForm1Hooks {
    std::function<void()> link_second;    // Timer1: link statistics and handshake poll
    std::function<void()> recorder_step;  // Timer2: one recorder/player step
    std::function<void()> link_tenth;     // Timer2: the link's 100 ms step (echo guard)
    // The saved map home is in home_lat/home_lon: the map opens on it.
    std::function<void()> map_home_loaded;
};

class TForm1 : public QWidget, public LinkEvents {
public:
    static constexpr int kBuild = 98;

    // board_codes: the station's codes, loaded once at first show.
    // gcs_link_group stands where the "GCS Link" group belongs (nullptr: an
    // empty group). dialogs: nullptr shows the standard message boxes.
    TForm1(TLink& link, const BoardCodes& board_codes, QWidget* gcs_link_group,
           TForm1Hooks hooks = {}, Dialogs* dialogs = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    // Link messages this window owns.
    void OnTelemetry(uint8_t type) override;
    void OnFirmwareWarning(const std::string& text) override;
    void OnBoardConfig(Payload block) override;
    void OnCurrentModel(Payload model) override;
    void OnModelNames(Payload names) override;
    void OnWrongBootloader() override;
    void OnBootloaderStep(Payload p) override;

    // Loads the instrument images from `folder`; a missing file is reported
    // by name and the window carries on without the instrument.
    bool LoadHorizonImages(const QString& folder = "img");
    // Console settings: loaded in order and applied at first show, saved at close.
    void LoadSettings(SettingsAccess& settings);
    void SaveSettings(SettingsAccess& settings);

    void StartTimers();
    void StopTimers();
    // The port opened or closed: board groups and "FW update" follow.
    void ConnectionChanged(bool connected);
    // The six rate selectors, and their commands in poll order (attitude,
    // radio, servo, navigation, GPS, power).
    TelemetryRateItems RateItems() const;
    void SendRateSettings();

    void Timer1Timer();
    void Timer2Timer();
    // "Display": 0 System, 1 Dark, 2 Daylight (larger, bold telemetry values).
    void SetDisplayTheme(int index);
    void CheckBox5Click();  // Restore defaults?
    void Button6Click();    // RESTORE DEFAULTS
    void BitBtn3Click();    // OSD

    TWindowSet& windows() { return *windows_; }
    const THorizon& horizon() const { return horizon_; }

    int32_t logfile_num = 1;  // the recorder's next log number

    TelemetryPanel* telemetry;
    BoardConfigGroup* board_config;
    CompassGroup* compass;
    NavigationGroup* navigation;
    MeasurementsGroup* measurements;
    JoystickGroup* joystick;
    FlightGearGroup* flightgear;
    FirmwareGroup* firmware;
    CalloutsGroup* callouts;
    QWidget* GroupBox2;    // GCS Link
    QLabel* Label9;        // board version
    QLabel* Label18;       // firmware update status
    QPushButton* Button7;  // FW update
    QCheckBox* local_upd;
    QCheckBox* CheckBox5;
    QPushButton* Button6;
    QComboBox* display_theme;
    QPushButton* MissionButton;
    QPushButton* Button16;  // Autopilot Config
    QPushButton* LedSequencerButton;
    QPushButton* RecorderButton;
    QPushButton* DebugButton;
    QPushButton* BitBtn3;  // OSD
    QPushButton* TerminalButton;
    QTimer* Timer1;
    QTimer* Timer2;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Build(QWidget* gcs_link_group);
    QWidget* BuildLinkColumn(QWidget* gcs_link_group);
    QWidget* BuildWindowButtons();
    void ShowBoardGroups(bool shown);
    // linked: the port is open, so the arm state is the board's current one
    // unless age says how long it has been silent.
    void ShowArmState(bool linked, const QString& age = QString());
    // Values not current (a silent board, a closed link) are greyed, with
    // their age on the horizon and under the arm state.
    void ShowFreshness(bool linked);
    std::vector<QLabel*> AttitudeLabels() const;
    std::vector<QLabel*> OtherValueLabels() const;
    QWidget* BuildDisplayChoice();

    TLink& link_;
    const BoardCodes& board_codes_;
    TForm1Hooks hooks_;
    std::unique_ptr<Dialogs> own_dialogs_;
    Dialogs& dialogs_;
    THorizon horizon_;
    HorizonView* horizon_view_;
    TelemetryAge age_;
    std::optional<bool> shown_stale_;  // the tone the values have, once set
    std::unique_ptr<TWindowSet> windows_;
    bool centred_ = false;
};

}  // namespace sky::console
