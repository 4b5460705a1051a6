#pragma once
// The boxes and file dialogs of the "Autopilot Config" window, passed in so a
// test can answer them.

#include <QString>
#include <functional>

class QWidget;

namespace sky::console {

struct TConfigDialogs {
    std::function<void(const QString&)> show_error;
    std::function<void(const QString&)> show_message;
    // OK / Cancel; true on OK.
    std::function<bool(const QString& title, const QString& text)> confirm;
    // A path to load from or save to; empty when the user cancels.
    std::function<QString()> open_path;
    std::function<QString()> save_path;
};

// Message boxes over parent and file dialogs on configuration files; only
// the members that dialogs leaves empty are filled.
TConfigDialogs WithStandardConfigDialogs(TConfigDialogs dialogs, QWidget* parent);

}  // namespace sky::console
