#pragma once
// The station: what lives for the whole run (the link, the settings store
// with its tile cache and the tile downloader, the serial connection, the
// board codes), the main window with the other windows, and the steps of the
// main window's first show and its close.

#include <QObject>
#include <memory>
#include <string>

#include "config/config_history.h"
#include "config/tform3.h"
#include "config/update_snapshot.h"
#include "console/callout_speaker.h"
#include "console/firmware_group.h"
#include "console/gcs_link.h"
#include "console/gcs_link_group.h"
#include "console/sim_bridge.h"
#include "console/tform1.h"
#include "flightlog/log_recorder.h"
#include "link/flash_transfer.h"
#include "link/flash_upload_check.h"
#include "link/link.h"
#include "mission/map_sources_menu.h"
#include "mission/mission_form.h"
#include "mission/offline_menu.h"
#include "platform/joystick_source.h"
#include "platform/screen_fit.h"
#include "platform/tile_downloader.h"
#include "service/debug_windows.h"
#include "service/led_window.h"
#include "service/raw_sensors_window.h"
#include "store/board_code_settings.h"
#include "store/settings_store.h"
#include "store/tile_cache.h"
#include "terminal/codepad_window.h"
#include "terminal/osd_capture_window.h"
#include "terminal/paced_text.h"
#include "terminal/packages_tab.h"
#include "terminal/terminal_window.h"

namespace sky::console {

inline constexpr const char* kCloseArmedQuestion =
    "The board reports that it is armed. Close the station all the same?";

// What main() hands the station: where ports come from, how the user is
// told things, and where the settings file is.
struct StationServices {
    GcsLink::PortFactory open_port;       // the board link's port for a name
    LinkPortFactory open_nmea_port;       // the NMEA output's serial port
    GcsLinkGroup::PortLister list_ports;  // serial devices, then "SIM"
    GcsLinkGroup::MessageSink show_message;
    // A Yes / No question; true on Yes (empty: a box over the main window).
    std::function<bool(const QString& question)> ask;
    std::string store_path = SettingsStore::kDefaultFile;
    std::string log_folder = ".";                   // where flight logs are recorded
    std::string firmware_file = kFirmwareFileName;  // the local firmware image
    QString image_folder = QStringLiteral("img");
    QString plugin_folder = QStringLiteral("redist");  // the simulator plug-in files
    // The simulator bridge: flight data in on 127.0.0.1:sim_rx_port (0 picks
    // a free port), replies out to 127.0.0.1:sim_tx_port.
    uint16_t sim_rx_port = simbridge::kFlightDataPort;
    uint16_t sim_tx_port = simbridge::kReplyPort;
    JoystickSource* joysticks = nullptr;  // null: no joystick driver
    // The callouts' clock in milliseconds (a steady clock unless a test steps it).
    CalloutSpeaker::Clock now_ms;
    // The configuration window's boxes and file dialogs (empty: the standard
    // ones); its confirm also asks whether to update firmware without a
    // configuration snapshot.
    TConfigDialogs config_dialogs;
};

class Station : public QObject, private LinkEvents, private FlashTransferEvents {
    Q_OBJECT
public:
    explicit Station(StationServices services, QObject* parent = nullptr);
    ~Station() override;

    // Shows the main window; its first show runs FormShow.
    void Start();
    // First show: open the store, load the map markers and the map service
    // settings, build the port lists, start the simulator bridge's receiver,
    // load the horizon images, set the caption, load the console settings,
    // start the timers.
    void FormShow();
    // Close: purge and close the port, end the simulation, stop the timers,
    // wait until the map and the downloader are idle, save the console
    // settings, close the store.
    void FormClose();

    TLink& link() { return link_; }
    SettingsStore& store() { return store_; }
    TileCache& tile_cache() { return tile_cache_; }
    TileDownloader& downloader() { return downloader_; }
    const BoardCodes& board_codes() const { return board_codes_; }
    GcsLink& gcs_link() { return gcs_link_; }
    GcsLinkGroup& link_group() { return *link_group_; }
    TForm1& main_window() { return *form1_; }
    TForm2& mission_window() { return *mission_; }
    TOfflineMenu& offline_menu() { return *offline_; }
    TMapSourcesMenu& map_sources_menu() { return *map_sources_; }
    TForm3& config_window() { return *config_; }
    ConfigHistory& config_history() { return config_history_; }
    LogRecorder& recorder() { return recorder_; }
    TFlashTransfer& flash() { return flash_; }
    TForm10& terminal() { return *terminal_; }
    TForm12& codepad() { return *codepad_; }
    PackagesTab& packages() { return *packages_; }
    CalloutSpeaker& speaker() { return *speaker_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Link messages, forwarded to the windows that own them.
    void OnTelemetry(uint8_t type) override;
    void OnFirmwareWarning(const std::string& text) override;
    void OnOpenTerminal() override;
    void OnBoardConfig(Payload block) override;
    void OnWrongBootloader() override;
    void OnBootloaderStep(Payload p) override;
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
    void OnTerminalText(Payload text) override;
    void OnFlashArea(uint8_t type, Payload p) override;

    // The flash transfer's texts and results.
    void OnInfoText(FlashArea area, const std::string& text) override;
    void OnProgressText(FlashArea area, const std::string& text) override;
    void OnScriptRead(uint8_t flags, std::span<const uint8_t> text) override;
    void OnTransferStopped(FlashArea area, const std::string& message) override;
    void OnAreaEmpty(FlashArea area) override;
    void OnNote(FlashArea area, const std::string& text) override;
    // The station's clock in milliseconds (the callouts' clock when a test gives one).
    uint64_t NowMs() const;

    void BuildTerminalWindows();
    void BringConfigurationForward();

    // False when the user keeps the station open: asked while the board
    // reports itself armed on an open link.
    bool CloseConfirmed();
    void RefreshNmeaPorts(const QStringList& ports);
    void BuildCallouts();
    void Later(std::function<void()> step);

    StationServices services_;
    ScreenFit screen_fit_;  // every window of the station fits its screen
    TLink link_;
    SettingsStore store_;
    TileCache tile_cache_;
    // Snapshots of the board's configuration, and the one before an update.
    ConfigHistory config_history_{store_};
    TUpdateSnapshot update_snapshot_{link_, config_history_};
    LogRecorder recorder_;
    BoardCodes board_codes_;
    // The flash transfer's texts pass through the upload check on their way here.
    TFlashUploadCheck upload_check_{*this};
    TFlashTransfer flash_{link_.builder, upload_check_, [this] { return NowMs(); }};
    TPacedSender paced_{link_.builder};
    GcsLink gcs_link_;
    GcsLinkGroup* link_group_;  // owned by the main window
    std::unique_ptr<TForm1> form1_;
    TForm2* mission_;               // owned by the main window
    TOfflineMenu* offline_;         // owned by the map menu
    TMapSourcesMenu* map_sources_;  // owned by the map menu
    TForm3* config_;                // owned by the main window
    // The service windows, owned by the main window.
    TForm6* raw_sensors_;
    TForm8* debug_;
    TForm9* debug_settings_;
    TForm11* osd_capture_;
    TForm5* leds_;
    TForm10* terminal_;
    TForm12* codepad_;
    PackagesTab* packages_;
    // Declared after the windows: it is destroyed first, so a transfer that
    // still runs ends before the view slots it marks go away.
    TileDownloader downloader_;
    std::unique_ptr<CalloutSpeaker> speaker_;
    bool shown_ = false;
    bool closed_ = false;
};

}  // namespace sky::console
