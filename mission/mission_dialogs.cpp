/*
 * Supplies the mission window's questions and messages as replaceable functions, here with Qt's
 * file dialogs and message boxes. WithStandardDialogs completes a partly filled set from
 * StandardMissionDialogs, so that the window can call each member without testing it.
 */
#include "mission/mission_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "platform/dialog_owner.h"
#include "platform/save_dialog.h"

namespace sky::console {

// The lambdas copy the filter and the parent pointer because they run after this function has
// returned; parent must still be valid then. DialogOwner is asked when a dialog opens, not once
// here.
TMissionDialogs StandardMissionDialogs(QWidget* parent) {
    const QString filter = "Mission files (*.mission)";
    TMissionDialogs d;
    d.open_mission_path = [parent, filter] {
        return QFileDialog::getOpenFileName(DialogOwner(parent), "Load Mission File...", ".", filter);
    };
    d.save_mission_path = [parent, filter] {
        return ChooseSavePath(parent, "Save Mission File...", filter, "mission");
    };
    d.confirm_low_altitude = [parent] {
        // Only the OK button gives true; Escape or closing the box counts as Cancel.
        return QMessageBox::warning(
                   DialogOwner(parent), "Low Altitude Warning",
                   "ATTENTION!\nDuring the mission your aircraft might hit the ground!\nAn "
                   "altitude may drop below 20m at certain stage.\nReview your mission heights "
                   "by pressing CANCEL\nOr press OK if you sure.",
                   QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    d.confirm_terrain = [parent](const QString& text) {
        return QMessageBox::warning(DialogOwner(parent), "Terrain Clearance Warning", text,
                                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    d.choose_elevation_folder = [parent] {
        return QFileDialog::getExistingDirectory(DialogOwner(parent), "Elevation data...", ".");
    };
    d.show_error = [parent](const QString& text) { QMessageBox::critical(DialogOwner(parent), "Error", text); };
    d.show_message = [parent](const QString& text) {
        QMessageBox::information(DialogOwner(parent), "Talvane Q Mission Control", text);
    };
    return d;
}

// d is a copy, so the caller's set stays as it was. A new member of TMissionDialogs needs its line
// here too: calling an empty std::function throws std::bad_function_call.
TMissionDialogs WithStandardDialogs(TMissionDialogs d, QWidget* parent) {
    TMissionDialogs standard = StandardMissionDialogs(parent);
    if (!d.open_mission_path) d.open_mission_path = standard.open_mission_path;
    if (!d.save_mission_path) d.save_mission_path = standard.save_mission_path;
    if (!d.confirm_low_altitude) d.confirm_low_altitude = standard.confirm_low_altitude;
    if (!d.confirm_terrain) d.confirm_terrain = standard.confirm_terrain;
    if (!d.choose_elevation_folder) d.choose_elevation_folder = standard.choose_elevation_folder;
    if (!d.show_error) d.show_error = standard.show_error;
    if (!d.show_message) d.show_message = standard.show_message;
    return d;
}

}  // namespace sky::console
