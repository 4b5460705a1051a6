#pragma once
// The questions and messages of the mission window, injectable so that the
// window can be driven without modal dialogs.

#include <QString>
#include <functional>

class QWidget;

namespace sky::console {

struct TMissionDialogs {
    // A path to load from or save to; empty when the user cancels.
    std::function<QString()> open_mission_path;
    std::function<QString()> save_mission_path;
    // The low-altitude question; true for OK.
    std::function<bool()> confirm_low_altitude;
    // The terrain question (its text ends in "Write anyway?"); true to write.
    std::function<bool(const QString&)> confirm_terrain;
    // The folder of elevation tiles; empty when the user cancels.
    std::function<QString()> choose_elevation_folder;
    // A conversion or file error, and an information message.
    std::function<void(const QString&)> show_error;
    std::function<void(const QString&)> show_message;
};

// The program's dialogs (file dialogs in ".", message boxes over parent).
TMissionDialogs StandardMissionDialogs(QWidget* parent);

// Fills the empty members of dialogs with the standard ones.
TMissionDialogs WithStandardDialogs(TMissionDialogs dialogs, QWidget* parent);

}  // namespace sky::console
