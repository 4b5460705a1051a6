#pragma once
// The station: what lives for the whole run (the link, the settings store,
// the serial connection, the board codes), the main window with the other
// windows, and the steps of the main window's first show and its close.

#include <QObject>
#include <memory>
#include <string>

#include "config/tform3.h"
#include "console/gcs_link.h"
#include "console/gcs_link_group.h"
#include "console/tform1.h"
#include "flightlog/log_recorder.h"
#include "link/link.h"
#include "mission/mission_form.h"
#include "service/debug_windows.h"
#include "service/led_window.h"
#include "service/raw_sensors_window.h"
#include "store/board_code_settings.h"
#include "store/settings_store.h"
#include "terminal/osd_capture_window.h"

namespace sky::console {

// What main() hands the station: where ports come from, how the user is
// told things, and where the settings file is.
struct StationServices {
    GcsLink::PortFactory open_port;       // the board link's port for a name
    LinkPortFactory open_nmea_port;       // the NMEA output's serial port
    GcsLinkGroup::PortLister list_ports;  // serial devices, then "SIM"
    GcsLinkGroup::MessageSink show_message;
    std::string store_path = SettingsStore::kDefaultFile;
    std::string log_folder = ".";  // where flight logs are recorded
    QString image_folder = QStringLiteral("img");
};

class Station : public QObject, private LinkEvents {
    Q_OBJECT
public:
    explicit Station(StationServices services, QObject* parent = nullptr);
    ~Station() override;

    // Shows the main window; its first show runs FormShow.
    void Start();
    // First show: open the store, build the port lists, load the horizon
    // images, set the caption, load the console settings, start the timers.
    void FormShow();
    // Close: purge and close the port, stop the timers, save the console
    // settings, close the store.
    void FormClose();

    TLink& link() { return link_; }
    SettingsStore& store() { return store_; }
    const BoardCodes& board_codes() const { return board_codes_; }
    GcsLink& gcs_link() { return gcs_link_; }
    GcsLinkGroup& link_group() { return *link_group_; }
    TForm1& main_window() { return *form1_; }
    TForm2& mission_window() { return *mission_; }
    TForm3& config_window() { return *config_; }
    LogRecorder& recorder() { return recorder_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Link messages, forwarded to the windows that own them.
    void OnTelemetry(uint8_t type) override;
    void OnFirmwareWarning(const std::string& text) override;
    void OnOpenTerminal() override;
    void OnBoardConfig(Payload block) override;
    void OnConfigBlock(uint8_t block_id, Payload q) override;
    void OnCameraPiece(uint8_t piece, Payload bytes) override;
    void OnAtolBlock(Payload block) override;
    void OnMissionItem(Payload item) override;
    void OnCurrentModel(Payload model) override;
    void OnModelNames(Payload names) override;
    void OnOsdPiece(Payload piece) override;
    void OnDebugValues(Payload values) override;
    void OnDebugSettings(Payload block) override;
    void OnLedSequence(Payload sequence) override;

    void RefreshNmeaPorts(const QStringList& ports);
    void Later(std::function<void()> step);

    StationServices services_;
    TLink link_;
    SettingsStore store_;
    LogRecorder recorder_;
    BoardCodes board_codes_;
    GcsLink gcs_link_;
    GcsLinkGroup* link_group_;  // owned by the main window
    std::unique_ptr<TForm1> form1_;
    TForm2* mission_;  // owned by the main window
    TForm3* config_;   // owned by the main window
    // The service windows, owned by the main window.
    TForm6* raw_sensors_;
    TForm8* debug_;
    TForm9* debug_settings_;
    TForm11* osd_capture_;
    TForm5* leds_;
    bool shown_ = false;
    bool closed_ = false;
};

}  // namespace sky::console
