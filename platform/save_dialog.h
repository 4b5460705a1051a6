#pragma once
// The save dialog of the station's windows: it adds the file type's suffix
// when the user typed a name without one.

#include <QFileDialog>
#include <QString>
#include <QStringList>

namespace sky {

// The chosen path, or empty when the user cancels.
inline QString ChooseSavePath(QWidget* parent, const QString& caption, const QString& filter,
                              const QString& suffix) {
    QFileDialog dialog(parent, caption, ".", filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

}  // namespace sky
