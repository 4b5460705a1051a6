#pragma once
// The script editor: plain text in a fixed-pitch font with BASIC colouring.
// Enter keeps the indent of the line and drops the blanks it leaves at that
// line's end; Tab inserts a tab; End goes to the last character that is not
// a blank, then to the line's end.

#include <QPlainTextEdit>

namespace sky {

class BasicHighlighter;

class CodeEditor : public QPlainTextEdit {
public:
    explicit CodeEditor(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void NewLine();
    void EndKey(QTextCursor::MoveMode mode);

    BasicHighlighter* highlighter_;
};

}  // namespace sky
