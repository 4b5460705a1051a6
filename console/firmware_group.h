#pragma once
// "FW update": the preparation of a firmware update (download or local copy,
// image check), then the bootloader conversation of TFirmwareUpdate, with its
// progress in Label18. The main window's timers are stopped from the start of
// the preparation to the end of the update; whatever ends it (done, refused,
// a silent board) gives them back and lets the user try again.

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "console/firmware_update.h"
#include "link/link.h"
#include "platform/tile_downloader.h"
#include "store/board_code_settings.h"
#include "store/settings_access.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace sky::console {

// Where the image comes from: the server setting, and its defaults.
inline constexpr const char* kFirmwareServerKey = "Firmware server";
// A reserved name: the station downloads firmware only from a server the
// owner has set up here.
inline constexpr const char* kDefaultFirmwareServer = "https://firmware.talvane.example";
inline constexpr const char* kFirmwareFileName = "6a2d7f48.bin";

// The downloader's firmware kind, as the group sees it.
struct FirmwareDownloader {
    std::function<bool()> idle;                            // no transfer running
    std::function<void(std::string url)> start;            // writes the body to the download file
    std::function<uint8_t()> result;                       // 0 running, 1 done, 2 failed
    std::function<DownloadProgress()> progress = nullptr;  // optional
};

// The station's downloader seen as the group's firmware downloader.
FirmwareDownloader FirmwareDownloaderOf(TileDownloader& downloader);

// What the update stops and gives back around itself.
struct FirmwareHooks {
    std::function<void()> stop_timers;  // the main window's three timers
    std::function<void()> start_timers;
    std::function<void()> stop_board_inputs;  // untick simulation and joystick
    std::function<void()> stop_mission_timer;
    std::function<void()> start_mission_timer;
};

class FirmwareGroup : public QWidget {
public:
    FirmwareGroup(TLink& link, const BoardCodes& codes, QWidget* parent = nullptr);

    // image_path: the local copy; download_path: where a download lands
    // before it has been checked and moved over the local copy. Without a
    // downloader every download fails.
    void SetDownloader(FirmwareDownloader downloader, std::string image_path,
                       std::string download_path);
    void SetHooks(FirmwareHooks hooks) { hooks_ = std::move(hooks); }
    // The configuration snapshot taken before the bootloader is called, and
    // the Yes / No on kNoSnapshotQuestion when none could be (a message box
    // when empty); Yes updates without a snapshot.
    void SetSnapshot(PreUpdateSnapshot snapshot,
                     std::function<bool(const QString& question)> update_without_snapshot = {}) {
        update_.SetSnapshot(std::move(snapshot));
        update_without_snapshot_ = std::move(update_without_snapshot);
    }
    // The server from the settings, shown in fw_server; a server the user
    // sets there is kept in the settings at once.
    void LoadServer(SettingsAccess& settings);
    const std::string& server() const { return server_; }
    // fw_server was edited: an empty box means the default server.
    void ServerEdited();

    // Link messages of the bootloader.
    void OnBootloaderStep(Payload p);
    void OnWrongBootloader();

    void Button7Click();  // FW update
    bool Preparing() const;
    // The group's 100 ms step while it works: waits for the downloader, then
    // watches the bootloader for silence.
    void Poll();
    // Milliseconds of a steady clock; tests move it by hand.
    void SetClock(std::function<int64_t()> now_ms) { now_ms_ = std::move(now_ms); }

    // Both labels are elided: their texts never move the window's controls.
    QLabel* Label18;       // status
    QLabel* fw_image;      // size and SHA-256 of the image being sent, else empty
    QPushButton* Button7;  // FW update
    QCheckBox* local_upd;  // local
    QLineEdit* fw_server;  // where images are downloaded from

private:
    enum class Stage { kIdle, kWaitingForDownloader, kDownloading, kUpdating };

    void StartDownload();
    QString NetworkErrorText() const;
    void CheckAndSend(const std::string& path);
    void Fail(const QString& text);
    void Ended();
    void Apply(TFirmwareUpdate::Outcome outcome);
    int64_t NowMs() const { return now_ms_(); }

    TLink& link_;
    const BoardCodes& codes_;
    FirmwareDownloader downloader_;
    FirmwareHooks hooks_;
    std::function<bool(const QString& question)> update_without_snapshot_;
    TFirmwareUpdate update_;
    std::string image_path_ = kFirmwareFileName;
    std::string download_path_ = std::string(kFirmwareFileName) + ".download";
    std::string server_ = kDefaultFirmwareServer;
    SettingsAccess* settings_ = nullptr;
    Stage stage_ = Stage::kIdle;
    std::function<int64_t()> now_ms_;
    QTimer* poll_;  // waits for the downloader, then watches the bootloader
};

}  // namespace sky::console
