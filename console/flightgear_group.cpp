#include "console/flightgear_group.h"

#include <QGridLayout>
#include <QLineEdit>

#include "console/widget_helpers.h"

namespace sky::console {

FlightGearGroup::FlightGearGroup(QWidget* parent) : QGroupBox("FlightGear Simulator", parent) {
    setObjectName("GroupBox5");
    auto* grid = new QGridLayout(this);
    fg_status = MakeLabel(this, "fg_status", "No Link");
    Button11 = MakeButton(this, "Button11", "Set path...");
    Button12 = MakeButton(this, "Button12", "install TQ");
    Button13 = MakeButton(this, "Button13", "Launch FlightGear");
    fg_path = new QLineEdit(".\\", this);
    fg_path->setObjectName("fg_path");
    fg_path->setReadOnly(true);
    fg_enabled = MakeCheckBox(this, "fg_enabled", "Enable Simulation");
    Button12->setEnabled(false);
    Button13->setEnabled(false);

    grid->addWidget(fg_enabled, 0, 0);
    grid->addWidget(fg_status, 0, 1);
    grid->addWidget(fg_path, 1, 0, 1, 2);
    grid->addWidget(Button11, 2, 0);
    grid->addWidget(Button12, 2, 1);
    grid->addWidget(Button13, 3, 0, 1, 2);
}

void FlightGearGroup::ApplyPath(const QString& path) {
    fg_path->setText(path);
    const bool names_flightgear = path.contains("FlightGear", Qt::CaseSensitive);
    Button12->setEnabled(names_flightgear);
    Button13->setEnabled(names_flightgear);
}

void FlightGearGroup::ShowLinkStatus() {
    fg_status->setText(fd_count != 0 ? QString("Link %1 pps").arg(fd_count) : "No Link");
    fd_count = 0;
}

}  // namespace sky::console
