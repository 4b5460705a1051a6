#pragma once
// The "GCS Link" group of the main window: the port box, Connect/Disconnect,
// the port list refresh, the link statistics and the warning that the board
// has gone silent.

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <functional>

#include "console/gcs_link.h"

namespace sky::console {

class GcsLinkGroup : public QGroupBox {
    Q_OBJECT
public:
    // The names for the port box (the system's serial devices, then "SIM").
    using PortLister = std::function<QStringList()>;
    // Shows a message to the user (a message box in the program).
    using MessageSink = std::function<void(const QString&)>;

    GcsLinkGroup(GcsLink& link, PortLister list_ports, MessageSink show_message,
                 QWidget* parent = nullptr);

    void RefreshPortList();
    // "Connect" / "Disconnect".
    void Button1Click();
    // "?": refresh the port list, keeping the selection where it still exists.
    void Button22Click();
    // The link part of the main window's one-second tick.
    void LinkTick();

    QComboBox* const ComboBox1;
    QPushButton* const Button1;
    QPushButton* const Button22;
    QLabel* const Label10;
    QLabel* const Label11;
    QLabel* const LinkSilence;  // "No data from the board", red, while silent

signals:
    // The new port list, for the NMEA output's port box.
    void PortListChanged(const QStringList& ports);
    // The board groups of the main window follow the connection.
    void ConnectionChanged(bool connected);

private:
    void BuildLayout();
    void ShowDisconnected();
    void Reselect(int index, const QString& typed);
    void OnLinkLost(const QString& message);

    GcsLink& link_;
    PortLister list_ports_;
    MessageSink show_message_;
};

}  // namespace sky::console
