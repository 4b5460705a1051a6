#pragma once
// The station: what lives for the whole run (the link, the settings store,
// the serial connection, the board codes), the main window, its two timers
// and the steps of its first show and its close.

#include <QMainWindow>
#include <QObject>
#include <QTimer>
#include <memory>
#include <string>

#include "console/gcs_link.h"
#include "console/gcs_link_group.h"
#include "link/link.h"
#include "store/board_code_settings.h"
#include "store/settings_store.h"

namespace sky {

// What main() hands the station: where ports come from, how the user is
// told things, and where the settings file is.
struct StationServices {
    GcsLink::PortFactory open_port;
    GcsLinkGroup::PortLister list_ports;
    GcsLinkGroup::MessageSink show_message;
    std::string store_path = SettingsStore::kDefaultFile;
};

class Station : public QObject, private LinkEvents {
    Q_OBJECT
public:
    static constexpr int kBuildNumber = 98;
    static constexpr int kSecondTickMs = 1000;
    static constexpr int kTenthTickMs = 100;

    explicit Station(StationServices services, QObject* parent = nullptr);
    ~Station() override;

    // Shows the main window; its first show runs FormShow.
    void Start();
    // First show: open the store, build the port list, set the caption,
    // load the settings, start the timers.
    void FormShow();
    // Close: purge and close the port, stop the timers, close the store.
    void FormClose();

    // Timer1 (1000 ms) and Timer2 (100 ms).
    void OnSecondTick();
    void OnTenthTick();

    TLink& link() { return link_; }
    SettingsStore& store() { return store_; }
    const BoardCodes& board_codes() const { return board_codes_; }
    GcsLink& gcs_link() { return gcs_link_; }
    GcsLinkGroup& link_group() { return *link_group_; }
    QMainWindow& main_window() { return *window_; }
    QTimer& Timer1() { return timer1_; }
    QTimer& Timer2() { return timer2_; }

    // Set every 100 ms, consumed by paced text sending and the camera sliders.
    bool TickFlag = false;
    bool ConfigTickFlag = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTelemetry(uint8_t type) override;
    void OnFirmwareWarning(const std::string& text) override;
    void TellUserLater(const QString& text);

    StationServices services_;
    TLink link_;
    SettingsStore store_;
    BoardCodes board_codes_;
    GcsLink gcs_link_;
    std::unique_ptr<QMainWindow> window_;
    GcsLinkGroup* link_group_;
    QTimer timer1_;
    QTimer timer2_;
    bool shown_ = false;
    bool closed_ = false;
};

}  // namespace sky
