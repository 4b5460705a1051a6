/*
 * Asks the editor's questions through modal Qt dialogs that block until the user answers. The two
 * open choices share one helper and differ only in the filter. The file dialogs start in the
 * process's current folder, and the widget given to SetParent becomes the parent of each dialog.
 */
#include "voicebinder/qt_editor_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace sky::voice {

namespace {

const QString kTitle = "Talvane Q VoicePack Editor";
const QString kPackFilter = "VoicePack file (*.QVPack)";

QString RunOpenDialog(QWidget* parent, const QString& filter) {
    QFileDialog dialog(parent, QString(), QDir::currentPath(), filter);
    dialog.setObjectName("OpenDialog1");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A cancel and an accepted dialog without a selection both end as an empty text.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

}  // namespace

QString TQtEditorDialogs::ChooseWav() { return RunOpenDialog(parent_, "Wave file (*.wav)"); }

QString TQtEditorDialogs::ChoosePackToLoad() { return RunOpenDialog(parent_, kPackFilter); }

QString TQtEditorDialogs::ChoosePackToSave(const QString& proposed_name) {
    QFileDialog dialog(parent_, QString(), QDir::currentPath(), kPackFilter);
    dialog.setObjectName("SaveDialog1");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added by Qt when the typed name has no suffix: "alarm" becomes "alarm.QVPack".
    dialog.setDefaultSuffix("QVPack");
    dialog.selectFile(proposed_name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

bool TQtEditorDialogs::Confirm(const QString& question) {
    // Cancel is the default button, so pressing Enter at once, like closing the box, gives false.
    return QMessageBox::question(parent_, kTitle, question, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Ok;
}

void TQtEditorDialogs::ShowError(const QString& message) {
    QMessageBox::critical(parent_, kTitle, message);
}

void TQtEditorDialogs::ShowWarning(const QString& message) {
    QMessageBox::warning(parent_, kTitle, message);
}

}  // namespace sky::voice
