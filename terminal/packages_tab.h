#pragma once
// The "Packages" tab of the configuration window: what the board's flash
// holds (voice pack and script), their transfers, the voice pack editor, and
// the script's "Edit..." and "Restart". The transfers themselves belong to
// the station's one TFlashTransfer; the station hands its texts to
// ShowInfo and ShowProgress.

#include <QWidget>
#include <functional>

#include "link/flash_transfer.h"
#include "store/settings_access.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace sky::console {

// The setting that keeps "Verify after writing".
inline constexpr const char* kVerifyUploadKey = "Flash_verify";

// The tab's file dialogs, message box and the start of the voice pack
// editor, passed in so a test can answer.
struct TPackagesDialogs {
    std::function<QString()> open_path;  // empty when the user cancels
    std::function<QString()> save_path;
    std::function<void(const QString&)> show_message;
    // Starts the editor; the reason when it cannot, else empty.
    std::function<QString()> start_editor;
};

// Starts the suite's "voicebinder" found from executable_folder, in the
// current working folder. The reason when it cannot, else empty.
QString StartVoicePackEditor(const QString& executable_folder);

class PackagesTab : public QWidget {
    Q_OBJECT
public:
    // Empty members of dialogs are filled with the standard ones.
    explicit PackagesTab(TFlashTransfer& flash, TPackagesDialogs dialogs = {},
                         QWidget* parent = nullptr);

    // The configuration window's opening sequence: both areas' information.
    void RequestAreaInfo();
    // The flash transfer's texts for the area's labels.
    void ShowInfo(FlashArea area, const QString& text);
    void ShowProgress(FlashArea area, const QString& text);

    QLabel* Label44;        // voice pack: name and version
    QLabel* Label45;        // voice pack: progress
    QLabel* Label47;        // script: size
    QLabel* Label48;        // script: progress
    QPushButton* Button38;  // Download...
    QPushButton* Button39;  // Upload...
    QPushButton* BitBtn1;   // VoicePack Editor
    QPushButton* Button40;  // Edit...
    QPushButton* Button41;  // Restart
    // "Verify after writing": uploads are read back and compared (on by
    // default; off for very large voice packs on slow links).
    QCheckBox* VerifyUpload;

    // The check box from the settings (after the store opened), and back.
    void LoadVerifySetting(SettingsAccess& settings);
    void SaveVerifySetting(SettingsAccess& settings);

    void Button38Click();
    void Button39Click();
    void BitBtn1Click();
    void Button40Click();
    void Button41Click();
    // The voice pack from the board into path (written once it is complete).
    void DownloadVoicePack(const QString& path);
    // The voice pack file at path to the board.
    void UploadVoicePack(const QString& path);

signals:
    // The user or the settings switched the check after uploads.
    void VerifyChanged(bool verify);

private:
    void BuildControls();

    TFlashTransfer& flash_;
    TPackagesDialogs dialogs_;
};

}  // namespace sky::console
