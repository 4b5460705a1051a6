/*
 * Fills in the message boxes and file dialogs a caller left out and keeps those it supplied, so
 * the window's code can call them without testing for empty ones. The standard ones hold parent as
 * a plain pointer and use it each time they run, so it must not be null and must outlive them.
 */
#include "config/tform3_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "platform/dialog_owner.h"
#include "platform/save_dialog.h"

namespace sky::console {
namespace {

const char* const kFileFilter = "Autopilot configuration (*.qcfg)";

}  // namespace

TConfigDialogs WithStandardConfigDialogs(TConfigDialogs d, QWidget* parent) {
    if (!d.show_error) {
        // The title is read when the box opens, because TForm3 fills these members before it sets
        // its window title.
        d.show_error = [parent](const QString& text) {
            QMessageBox::critical(DialogOwner(parent), parent->windowTitle(), text);
        };
    }
    if (!d.show_message) {
        d.show_message = [parent](const QString& text) {
            QMessageBox::information(DialogOwner(parent), parent->windowTitle(), text);
        };
    }
    if (!d.confirm) {
        d.confirm = [parent](const QString& title, const QString& text) {
            return QMessageBox::warning(DialogOwner(parent), title, text,
                                        QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
        };
    }
    if (!d.open_path) {
        d.open_path = [parent] {
            return QFileDialog::getOpenFileName(DialogOwner(parent), "Load configuration", ".", kFileFilter);
        };
    }
    if (!d.save_path) {
        d.save_path = [parent] {
            return ChooseSavePath(parent, "Save configuration", kFileFilter, "qcfg");
        };
    }
    return d;
}

}  // namespace sky::console
