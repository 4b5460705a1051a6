/*
 * Builds the tab's controls and turns button clicks into calls on the shared flash transfer or the
 * editor's start. Clicks that need a file first ask through dialogs_, and an empty path ends them
 * there; the methods that take a path do the work and need no file dialog. The check box never
 * reaches flash_ from here: its state only leaves through VerifyChanged and the settings.
 */
#include "terminal/packages_tab.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/file_io.h"
#include "platform/dialog_owner.h"
#include "platform/program_starter.h"
#include "platform/save_dialog.h"
#include "platform/suite_folders.h"

namespace sky::console {
namespace {

constexpr const char* kFilter = "VoicePack (*.QVPack)";
constexpr const char* kEditor = "voicebinder";

// The lambdas keep the parent pointer, so they must not outlive that widget; the tab passes itself
// and holds them in dialogs_.
TPackagesDialogs StandardPackagesDialogs(QWidget* parent) {
    TPackagesDialogs d;
    d.open_path = [parent] { return ChooseOpenPath(parent, "Upload...", kFilter, "QVPack"); };
    d.save_path = [parent] { return ChooseSavePath(parent, "Download...", kFilter, "QVPack"); };
    d.show_message = [parent](const QString& text) {
        // window() is asked for when the message appears, so the title is that of the window the
        // tab sits in by then.
        QMessageBox::information(DialogOwner(parent), parent->window()->windowTitle(), text);
    };
    d.start_editor = [] { return StartVoicePackEditor(QCoreApplication::applicationDirPath()); };
    return d;
}

// No parent is set here; the label gets one from the layout that takes it in.
QLabel* NamedLabel(const char* name, const char* text) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    return label;
}

QPushButton* NamedButton(const char* name, const char* caption) {
    auto* button = new QPushButton(caption);
    button->setObjectName(name);
    return button;
}

}  // namespace

// The two failures are told apart: no program file found, with the folder named, and a found
// program that does not start, with the reason from StartProgram.
QString StartVoicePackEditor(const QString& executable_folder) {
    const QString program = SuiteProgramFile(executable_folder, kEditor);
    if (program.isEmpty()) {
        return QStringLiteral("The voice pack editor (%1) was not found in %2.")
            .arg(kEditor, QDir(executable_folder).absolutePath());
    }
    QString error;
    if (!StartProgram(program, {}, QDir::currentPath(), &error)) {
        return QStringLiteral("The voice pack editor %1 cannot be started: %2").arg(program, error);
    }
    return {};
}

PackagesTab::PackagesTab(TFlashTransfer& flash, TPackagesDialogs dialogs, QWidget* parent)
    : QWidget(parent), flash_(flash) {
    // Each member is filled separately, so a caller can replace one dialog and keep the other
    // three standard ones. The click handlers call these functions without testing them, so none
    // may stay empty.
    const TPackagesDialogs standard = StandardPackagesDialogs(this);
    if (!dialogs.open_path) dialogs.open_path = standard.open_path;
    if (!dialogs.save_path) dialogs.save_path = standard.save_path;
    if (!dialogs.show_message) dialogs.show_message = standard.show_message;
    if (!dialogs.start_editor) dialogs.start_editor = standard.start_editor;
    dialogs_ = std::move(dialogs);
    setObjectName("Packages");
    BuildControls();
}

void PackagesTab::BuildControls() {
    Label44 = NamedLabel("Label44", "=empty=");
    Label45 = NamedLabel("Label45", "-");
    Label47 = NamedLabel("Label47", "=empty=");
    Label48 = NamedLabel("Label48", "-");
    Button38 = NamedButton("Button38", "Download...");
    Button39 = NamedButton("Button39", "Upload...");
    BitBtn1 = NamedButton("BitBtn1", "VoicePack Editor");
    Button40 = NamedButton("Button40", "Edit...");
    Button41 = NamedButton("Button41", "Restart");
    VerifyUpload = new QCheckBox("Verify after writing");
    VerifyUpload->setObjectName("VerifyUpload");
    VerifyUpload->setToolTip(
        "Read the board's copy back after an upload and compare it; switch off for very "
        "large voice packs on slow links");
    // Set before the connection below, so building the tab emits no VerifyChanged.
    VerifyUpload->setChecked(true);

    auto* voice = new QGroupBox("Voice Pack");
    auto* voice_grid = new QGridLayout(voice);
    voice_grid->addWidget(new QLabel("Current:"), 0, 0);
    voice_grid->addWidget(Label44, 0, 1, 1, 2);
    voice_grid->addWidget(Label45, 1, 0, 1, 3);
    voice_grid->addWidget(Button38, 2, 0);
    voice_grid->addWidget(Button39, 2, 1);
    voice_grid->addWidget(BitBtn1, 2, 2);
    voice_grid->addWidget(VerifyUpload, 3, 0, 1, 3);

    auto* script = new QGroupBox("Script Pack");
    auto* script_grid = new QGridLayout(script);
    script_grid->addWidget(new QLabel("Current:"), 0, 0);
    script_grid->addWidget(Label47, 0, 1);
    script_grid->addWidget(Label48, 1, 0, 1, 2);
    script_grid->addWidget(Button40, 2, 0);
    script_grid->addWidget(Button41, 2, 1);

    // Made with this as parent, it becomes the tab's own layout. The groups and all they hold
    // become children of the tab, which deletes them, so the public control pointers last only as
    // long as the tab.
    auto* column = new QVBoxLayout(this);
    column->addWidget(voice);
    column->addWidget(script);
    column->addStretch(1);

    connect(Button38, &QPushButton::clicked, this, &PackagesTab::Button38Click);
    connect(Button39, &QPushButton::clicked, this, &PackagesTab::Button39Click);
    connect(BitBtn1, &QPushButton::clicked, this, &PackagesTab::BitBtn1Click);
    connect(Button40, &QPushButton::clicked, this, &PackagesTab::Button40Click);
    connect(Button41, &QPushButton::clicked, this, &PackagesTab::Button41Click);
    // One signal drives the other, so a change by setChecked is passed on just like a click.
    connect(VerifyUpload, &QCheckBox::toggled, this, &PackagesTab::VerifyChanged);
}

void PackagesTab::LoadVerifySetting(SettingsAccess& settings) {
    const bool verify = settings.LoadInt(kVerifyUploadKey, 1) != 0;
    VerifyUpload->setChecked(verify);
    // setChecked emits toggled only when the state changes, so without this line a loaded value
    // equal to the shown one would reach no listener. When the state does change, listeners get
    // the same value twice and must cope with that.
    emit VerifyChanged(verify);
}

void PackagesTab::SaveVerifySetting(SettingsAccess& settings) {
    settings.SaveInt(kVerifyUploadKey, VerifyUpload->isChecked() ? 1 : 0);
}

void PackagesTab::RequestAreaInfo() {
    flash_.RequestAreaInfo(FlashArea::voice_pack);
    flash_.RequestAreaInfo(FlashArea::script);
}

// Any area but voice_pack goes to the script's label, here and in ShowProgress; a further
// FlashArea value would need its own case in both.
void PackagesTab::ShowInfo(FlashArea area, const QString& text) {
    (area == FlashArea::voice_pack ? Label44 : Label47)->setText(text);
}

void PackagesTab::ShowProgress(FlashArea area, const QString& text) {
    (area == FlashArea::voice_pack ? Label45 : Label48)->setText(text);
}

void PackagesTab::Button38Click() {
    const QString path = dialogs_.save_path();
    if (!path.isEmpty()) DownloadVoicePack(path);
}

void PackagesTab::DownloadVoicePack(const QString& path) {
    flash_.StartAreaDownload(FlashArea::voice_pack, path.toStdString());
}

void PackagesTab::Button39Click() {
    const QString path = dialogs_.open_path();
    if (!path.isEmpty()) UploadVoicePack(path);
}

// One byte more than the area holds is read, so that the transfer can tell
// the user the file is too large for the board.
void PackagesTab::UploadVoicePack(const QString& path) {
    std::string error;
    // The file is read before the transfer starts, so a failed read is reported and no upload
    // begins.
    auto bytes = ReadRegularFile(path.toStdString(), kVoiceAreaBytes + 1, &error);
    if (!bytes) {
        dialogs_.show_message(QString::fromStdString(error));
        return;
    }
    flash_.StartAreaUpload(FlashArea::voice_pack, std::move(*bytes));
}

void PackagesTab::BitBtn1Click() {
    const QString error = dialogs_.start_editor();
    if (!error.isEmpty()) dialogs_.show_message(error);
}

void PackagesTab::Button40Click() { flash_.StartAreaDownload(FlashArea::script); }
void PackagesTab::Button41Click() { flash_.RestartScript(); }

}  // namespace sky::console
