#pragma once
// The firmware developer's tool windows: "Debug" (TForm8) lists the values
// the board sends for inspection; "Debug Settings" (TForm9) reads, edits and
// writes back the board's three tuning values.

#include <QWidget>
#include <functional>

#include "link/link.h"
#include "service/debug_values.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace sky::console {

class TForm8 : public QWidget {
    Q_OBJECT
public:
    explicit TForm8(QWidget* parent = nullptr);

    // Message 50: the memo holds only the latest values, shown or not.
    void OnDebugValues(std::span<const uint8_t> payload);

    QPlainTextEdit* Memo1;
};

class TForm9 : public QWidget {
    Q_OBJECT
public:
    // Tells the user that a box holds no number.
    using ErrorSink = std::function<void(QWidget* parent, const QString& text)>;
    static void ShowError(QWidget* parent, const QString& text);

    explicit TForm9(TLink& link, QWidget* parent = nullptr,
                    ErrorSink show_error = &TForm9::ShowError);

    // Message 51: the board's block replaces the kept one and fills the boxes.
    void OnDebugSettings(std::span<const uint8_t> block);

    void Button1Click();  // Read
    void Button2Click();  // Write
    void Button3Click();  // +
    void Button4Click();  // -

    const DebugSettingsBlock& block() const { return block_; }

    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;

private:
    // Parses the boxes into the block, steps value 1 by `step` and sends the
    // block; a box without a number ends it with the error and sends nothing.
    void SendEdited(float step);

    TLink& link_;
    ErrorSink show_error_;
    DebugSettingsBlock block_;
};

}  // namespace sky::console
