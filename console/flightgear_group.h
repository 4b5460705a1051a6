#pragma once
// "FlightGear Simulator": the controls of the simulator bridge and its link
// status. The bridge itself (UDP, plug-in install, launch) comes with it.

#include <QGroupBox>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sky::console {

class FlightGearGroup : public QGroupBox {
public:
    explicit FlightGearGroup(QWidget* parent = nullptr);

    // The folder from the settings; the install and launch buttons are
    // offered only for a folder whose path names FlightGear.
    void ApplyPath(const QString& path);
    // Once a second: "Link n pps" or "No Link", then the count restarts.
    void ShowLinkStatus();

    int fd_count = 0;  // flight-data datagrams since the last status

    QLabel* fg_status;
    QPushButton* Button11;  // Set path...
    QPushButton* Button12;  // install TQ
    QLineEdit* fg_path;
    QPushButton* Button13;  // Launch FlightGear
    QCheckBox* fg_enabled;
};

}  // namespace sky::console
