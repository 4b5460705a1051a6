#pragma once
// "Talvane Q VoicePack Editor": one WAV path per slot, compile to a voice
// pack, save it with its list file and C header, load it back and play its
// slots. Playback runs in the background; the window stays responsive.
// Without an audio output (one that did not open) everything but playing
// works: the window says so once and its play cells are off.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "voicebinder/voice_list.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace sky {
class AudioOut;
}  // namespace sky

namespace sky::voice {

class TEditorDialogs;
class TGsmCodec;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1(TGsmCodec& codec, AudioOut& audio, TEditorDialogs& dialogs, QWidget* parent = nullptr);

    // Grid coordinates as the user sees them: row 0 is the header, slot k is row k + 1.
    // Each handler reports whatever goes wrong in it instead of ending the program.
    void StringGrid1SelectCell(int col, int row);
    void Button2Click();  // Compile
    void Button3Click();  // Save
    void Button1Click();  // Load

    bool IsPlaying() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum Column { kNumber, kName, kSize, kPlay, kDelete, kPath, kColumnCount };

    void BuildControls();
    void FillGrid();
    void RunAction(const std::function<void()>& action);
    void SelectCell(int col, int row);
    void CompilePack();
    void SavePack();
    void LoadPack();
    VoiceSlotPaths ReadListBeside(const std::string& pack_path);
    void PreviewSlot(int slot);
    void PlayTimerTick();
    void SetCompiled(bool compiled, bool can_save);
    void ShowSizes();
    void Report(const std::string& line);
    void ReportError(const std::string& message);  // in the report and a message box
    VoiceSlotPaths GridPaths() const;
    void SetGridPaths(const VoiceSlotPaths& paths);

    TGsmCodec& codec_;
    AudioOut& audio_;
    TEditorDialogs& dialogs_;

    QTableWidget* StringGrid1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QTimer* play_timer_ = nullptr;

    std::vector<uint8_t> image_;
    bool compiled_ = false;
};

}  // namespace sky::voice
