#pragma once
// The "GCS Link" group of the main window: the port box (serial devices,
// "SIM", and the network names used before), Connect/Disconnect, the port
// list refresh, the link statistics, the warning that the board has gone
// silent or that a network link is reconnecting, and forwarding the board's
// frames to a watching station.

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/gcs_link.h"
#include "store/settings_access.h"

namespace sky::console {

// The port that connected last; the port box starts there.
inline constexpr const char* kLastLinkPortKey = "Last link port";

class GcsLinkGroup : public QGroupBox {
    Q_OBJECT
public:
    // The names for the port box (the system's serial devices, then "SIM").
    using PortLister = std::function<QStringList()>;
    // Shows a message to the user (a message box in the program).
    using MessageSink = std::function<void(const QString&)>;
    // Asks for the address to forward to, offering a default; empty when
    // cancelled (an input dialog in the program).
    using AddressPrompt = std::function<std::optional<QString>(const QString& suggested)>;

    static constexpr const char* kDefaultForward = "127.0.0.1:14550";

    GcsLinkGroup(GcsLink& link, PortLister list_ports, MessageSink show_message,
                 QWidget* parent = nullptr);

    void SetAddressPrompt(AddressPrompt prompt) { prompt_ = std::move(prompt); }
    // Once the store is open (FormShow): the network names used before,
    // listed after the system's ports, and the last port that connected.
    void LoadPortSettings(SettingsAccess& settings);

    void RefreshPortList();
    // Selects the last port that connected: its item, or a device path typed
    // then; the first item when that device is gone or none connected yet.
    void SelectLastPort();
    // "Connect" / "Disconnect".
    void Button1Click();
    // "?": refresh the port list, keeping the selection where it still exists.
    void Button22Click();
    // The link part of the main window's one-second tick.
    void LinkTick();
    // "Forward to..." / "Stop forwarding".
    void ForwardClick();
    // Starts forwarding to "HOST:PORT"; false (and a message) when it cannot.
    bool StartForwarding(const QString& address);

    QComboBox* const ComboBox1;
    QPushButton* const Button1;
    QPushButton* const Button22;
    QLabel* const Label10;
    QLabel* const Label11;
    // "No data from the board" while silent, the reconnect notice, or why a
    // watched link takes no commands; red.
    QLabel* const LinkSilence;
    QPushButton* const ForwardButton;
    QLabel* const ForwardStatus;
    QLabel* const ForwardNote;  // shown while forwarding: the watcher is not relayed

signals:
    // The new port list, for the NMEA output's port box.
    void PortListChanged(const QStringList& ports);
    // The board groups of the main window follow the connection.
    void ConnectionChanged(bool connected);
    // The open port failed (unplugged): sent before the ConnectionChanged
    // that follows, which was not the user's doing.
    void PortFailed();

private:
    void BuildLayout();
    // What the port box shows: an item, or a name typed over the list.
    struct PortChoice {
        int index;
        QString text;
        bool by_name;  // typed, or a network name: found again by its text
    };
    PortChoice CurrentChoice() const;
    void ShowDisconnected();
    void Reselect(const PortChoice& choice, int index);
    void OnLinkLost(const QString& message);
    void ShowNotice(const QString& silence);
    void ShowNotForwarding();

    GcsLink& link_;
    PortLister list_ports_;
    MessageSink show_message_;
    AddressPrompt prompt_;
    SettingsAccess* settings_ = nullptr;
    std::vector<std::string> recent_;
    QString last_port_;
    QString interrupted_;  // the reconnect notice while a network link is down
};

}  // namespace sky::console
