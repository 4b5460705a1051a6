#include "console/dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace sky::console {

void MessageBoxDialogs::Warning(const QString& text) {
    QMessageBox::warning(parent_, QApplication::applicationName(), text);
}

void MessageBoxDialogs::Error(const QString& text) {
    QMessageBox::critical(parent_, QApplication::applicationName(), text);
}

bool MessageBoxDialogs::Confirm(const QString& title, const QString& text) {
    return QMessageBox::warning(parent_, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                QMessageBox::Cancel) == QMessageBox::Ok;
}

}  // namespace sky::console
