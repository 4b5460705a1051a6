#pragma once
// "CLI Codepad" (TForm12): edits BASIC scripts with colouring, loads and
// saves ".bas" files, numbers and un-numbers lines, sets the script's start
// options, reads the script from the board's flash and writes it back, or
// types it into the board's command line.

#include <QWidget>
#include <functional>
#include <span>

#include "link/flash_transfer.h"
#include "terminal/line_numbers.h"
#include "terminal/paced_text.h"
#include "terminal/script_text.h"

class QAction;
class QMenuBar;

namespace sky {
class CodeEditor;
}

namespace sky::console {

class TForm13;

// The window's file dialogs and message box, passed in so a test can answer.
struct TCodepadDialogs {
    std::function<QString()> open_path;  // empty when the user cancels
    std::function<QString()> save_path;
    std::function<void(const QString&)> show_message;
};

class TForm12 : public QWidget {
    Q_OBJECT
public:
    // bring_packages_forward shows the configuration window, where the
    // script's upload progress appears. Empty members of dialogs are filled
    // with the standard ones.
    TForm12(TFlashTransfer& flash, TPacedSender& sender,
            std::function<void()> bring_packages_forward, TCodepadDialogs dialogs = {},
            QWidget* parent = nullptr);

    // A script read from the board's flash: its option byte and its text.
    void LoadScript(uint8_t flags, std::span<const uint8_t> text);

    uint8_t flags() const { return flags_; }
    TextEncoding encoding() const { return encoding_; }
    const LineNumbering& numbering() const { return numbering_; }
    // "Line Numbers", the dialog of "Insert...".
    TForm13& numbers_dialog() { return *numbers_dialog_; }

    CodeEditor* Memo1;
    QMenuBar* MainMenu1;
    QAction* New1;
    QAction* Open1;
    QAction* Save1;
    QAction* Readfromboard1;
    QAction* Uploadtoterminal2;
    QAction* Writetoboard1;
    QAction* Cut1;
    QAction* Copy1;
    QAction* Paste1;
    QAction* Selectall1;
    QAction* AddReplace1;  // Insert...
    QAction* Remove1;
    QAction* AutoLoad1;
    QAction* AutoRun1;
    QAction* NonBreak1;

    void New1Click();
    void Open1Click();
    void Save1Click();
    void OpenFile(const QString& path);
    void SaveFile(const QString& path);
    void Readfromboard1Click();
    void Uploadtoterminal2Click();
    void Writetoboard1Click();
    void AddReplace1Click();
    void Remove1Click();
    void AutoLoad1Click();
    void AutoRun1Click();
    void NonBreak1Click();
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildMenus();
    QAction* AddItem(QMenu* menu, const char* name, const char* caption, void (TForm12::*handler)(),
                     QKeySequence shortcut = {});
    void RefreshOptions();
    // The editor's text in the codepad's encoding; characters code page
    // 1251 lacks are reported.
    std::vector<uint8_t> SavedText();
    void ShowText(const DecodedText& text);
    LineRange SelectedLines() const;
    ScriptLines Lines() const;
    void ReplaceLines(const ScriptLines& lines, LineRange range);

    TFlashTransfer& flash_;
    TPacedSender& sender_;
    TForm13* numbers_dialog_;
    std::function<void()> bring_packages_forward_;
    TCodepadDialogs dialogs_;
    uint8_t flags_;
    TextEncoding encoding_ = TextEncoding::cp1251;
    LineNumbering numbering_;
};

}  // namespace sky::console
