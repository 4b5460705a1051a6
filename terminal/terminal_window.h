#pragma once
// "Q Terminal #1" (TForm10): shows what the board's command line prints
// (message 55) and sends it typed lines and text files as paced type-56
// packets. The board's bytes are shown as code page 1251 text.

#include <QWidget>
#include <functional>

#include "link/link_events.h"
#include "terminal/paced_text.h"
#include "terminal/terminal_buffer.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace sky::console {

// The window's file dialog and message box, passed in so a test can answer.
struct TTerminalDialogs {
    std::function<QString()> open_path;  // empty when the user cancels
    std::function<void(const QString&)> show_message;
};

class TForm10 : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLine = 16384;

    // Empty members of dialogs are filled with the standard ones.
    TForm10(TPacedSender& sender, TTerminalDialogs dialogs = {}, QWidget* parent = nullptr);

    // Message 55: text printed by the board.
    void OnTerminalText(Payload text);
    const TTerminalBuffer& buffer() const { return buffer_; }

    QPlainTextEdit* Memo1;
    QLineEdit* Edit1;
    QPushButton* Button2;  // Send
    QPushButton* Button3;  // Send File...
    QPushButton* Button1;  // Clear

    void Edit1KeyPress();  // Enter
    void Button2Click();
    void Button3Click();
    void Button1Click();
    // Sends every byte of the file but its CRs; from 128 KB on it is refused.
    void SendFile(const QString& path);
    // The caret after the last character, scrolled into view.
    void ShowEnd();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void SendLine();
    void ShowBuffer();

    TPacedSender& sender_;
    TTerminalDialogs dialogs_;
    TTerminalBuffer buffer_;
};

}  // namespace sky::console
