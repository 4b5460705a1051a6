#pragma once
// "FlightGear Simulator": the simulator bridge's UDP endpoints, its link
// status, and the setup steps (the FlightGear data folder, installing our
// protocol file into it, starting the simulator).

#include <QGroupBox>
#include <QString>
#include <functional>

#include "console/sim_bridge.h"
#include "link/link.h"
#include "store/settings_access.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sky {
class UdpReceiver;
class UdpSender;
}  // namespace sky

namespace sky::console {

class Dialogs;

class FlightGearGroup : public QGroupBox {
public:
    FlightGearGroup(TLink& link, Dialogs& dialogs, QWidget* parent = nullptr);

    // UDPsimRx listens on 127.0.0.1:rx_port (0: a free port); UDPsimTx sends
    // the replies to 127.0.0.1:tx_port. False with the reason when the port
    // cannot be had.
    bool Listen(uint16_t rx_port, uint16_t tx_port, QString* error);
    // The folder holding the plug-in files (the protocol file and the
    // launcher profile).
    void SetPluginFolder(const QString& folder) { plugin_folder_ = folder; }
    // Where the first simulator input is shown.
    void SetSimInputLabel(QLabel* label) { sim_input_label_ = label; }
    // Called when the live record's attitude was taken from the simulator.
    void SetAttitudeChanged(std::function<void()> changed) {
        attitude_changed_ = std::move(changed);
    }

    // FG_PATH from the settings at start; the store is kept for "Set path...".
    void LoadPath(SettingsAccess& settings);
    // Shows the folder; the install and launch buttons are offered only for
    // a FlightGear data folder. Returns whether it is one.
    bool ApplyPath(const QString& path);
    // Once a second: "Link n pps" or "No Link", then the count restarts.
    void ShowLinkStatus();

    void UDPsimRxUDPRead(const QByteArray& datagram);
    void Button11Click();  // Set path...
    void Button12Click();  // install TQ
    void Button13Click();  // Launch FlightGear

    const TSimBridge& bridge() const { return bridge_; }

    QLabel* fg_status;
    QPushButton* Button11;  // Set path...
    QPushButton* Button12;  // install TQ
    QLineEdit* fg_path;
    QPushButton* Button13;  // Launch FlightGear
    QCheckBox* fg_enabled;
    UdpReceiver* UDPsimRx;
    UdpSender* UDPsimTx;

private:
    TLink& link_;
    Dialogs& dialogs_;
    TSimBridge bridge_;
    SettingsAccess* settings_ = nullptr;
    QString plugin_folder_ = QStringLiteral("redist");
    QLabel* sim_input_label_ = nullptr;
    std::function<void()> attitude_changed_;
};

}  // namespace sky::console
