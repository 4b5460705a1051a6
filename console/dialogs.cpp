/*
 * Shows messages and questions with Qt's static dialog functions, which are modal: the caller
 * waits for the answer while timers and other events go on running underneath.
 */
#include "console/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/dialog_owner.h"

namespace sky::console {

void MessageBoxDialogs::Warning(const QString& text) {
    QMessageBox::warning(DialogOwner(parent_), QApplication::applicationName(), text);
}

void MessageBoxDialogs::Error(const QString& text) {
    QMessageBox::critical(DialogOwner(parent_), QApplication::applicationName(), text);
}

void MessageBoxDialogs::Information(const QString& text) {
    QMessageBox::information(DialogOwner(parent_), QApplication::applicationName(), text);
}

QString MessageBoxDialogs::ChooseFolder(const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(DialogOwner(parent_), title, start);
}

// Cancel is the default button, so Return pressed without looking, like Escape or closing the box,
// gives false.
bool MessageBoxDialogs::Confirm(const QString& title, const QString& text) {
    return QMessageBox::warning(DialogOwner(parent_), title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                QMessageBox::Cancel) == QMessageBox::Ok;
}

}  // namespace sky::console
