#pragma once
// The file dialogs of the station's windows: the save dialog adds the file
// type's suffix when the user typed a name without one. Both open over a
// shown window.

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include "platform/dialog_owner.h"

namespace sky {

// The chosen path, or empty when the user cancels.
inline QString ChooseFilePath(QWidget* parent, const QString& caption, const QString& filter,
                              const QString& suffix, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(DialogOwner(parent), caption, ".", filter);
    dialog.setAcceptMode(mode);
    dialog.setDefaultSuffix(suffix);
    if (mode == QFileDialog::AcceptOpen) dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

inline QString ChooseSavePath(QWidget* parent, const QString& caption, const QString& filter,
                              const QString& suffix) {
    return ChooseFilePath(parent, caption, filter, suffix, QFileDialog::AcceptSave);
}

// An existing file.
inline QString ChooseOpenPath(QWidget* parent, const QString& caption, const QString& filter,
                              const QString& suffix) {
    return ChooseFilePath(parent, caption, filter, suffix, QFileDialog::AcceptOpen);
}

}  // namespace sky
