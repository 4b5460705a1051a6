/*
 * A plain text editor that handles Enter and End itself and leaves the other keys to
 * QPlainTextEdit. NewLine and EndKey work on a copy of the text cursor, measure the blanks of the
 * current line and hand the moved cursor back with setTextCursor. The highlighter is attached to
 * the document and is run again when the palette changes.
 */
#include "platform/code_editor.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QTextBlock>

#include "platform/basic_highlighter.h"

namespace sky {
namespace {

qsizetype LeadingBlanks(const QString& line) {
    qsizetype n = 0;
    while (n < line.size() && (line[n] == u' ' || line[n] == u'\t')) ++n;
    return n;
}

qsizetype WithoutTrailingBlanks(const QString& line) {
    qsizetype n = line.size();
    while (n > 0 && (line[n - 1] == u' ' || line[n - 1] == u'\t')) --n;
    return n;
}

}  // namespace

CodeEditor::CodeEditor(QWidget* parent)
    : QPlainTextEdit(parent), highlighter_(new BasicHighlighter(document())) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(false);
    // The font has to be set first, since eight columns are measured with its blank.
    setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);
}

void CodeEditor::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    // Another theme: the token colours follow the new background.
    if (event->type() == QEvent::PaletteChange) highlighter_->rehighlight();
}

void CodeEditor::keyPressEvent(QKeyEvent* event) {
    // The Enter and End of the number pad carry the keypad modifier; without it they count as
    // plain keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        mods == Qt::NoModifier) {
        NewLine();
        return;
    }
    if (event->key() == Qt::Key_End && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        EndKey(mods == Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CodeEditor::NewLine() {
    QTextCursor cursor = textCursor();
    // The edit block makes the removals and the new line a single undo step.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    const QString line = cursor.block().text();
    const qsizetype at = cursor.positionInBlock();
    // The indent is cut off at the cursor. With four blanks and the cursor after the second, two
    // are inserted before the two that move down, so the text keeps its column of 4.
    const QString indent = line.left(std::min(LeadingBlanks(line), at));
    // The blanks before the break would be trailing blanks of the line left.
    const qsizetype kept = WithoutTrailingBlanks(line.left(at));
    // With the cursor at 5, after "abc" and two blanks, kept is 3 and the two blanks are selected
    // and removed.
    if (kept < at) {
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor,
                            static_cast<int>(at - kept));
        cursor.removeSelectedText();
    }
    cursor.insertBlock();
    cursor.insertText(indent);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void CodeEditor::EndKey(QTextCursor::MoveMode mode) {
    QTextCursor cursor = textCursor();
    const QString line = cursor.block().text();
    const auto last = static_cast<int>(WithoutTrailingBlanks(line));
    // For "abc" with two blanks after it, last is 3 and the size is 5: End goes to 3 from anywhere
    // else, and from 3 to 5. On a line of blanks last is 0.
    const int target = cursor.positionInBlock() == last ? static_cast<int>(line.size()) : last;
    cursor.setPosition(cursor.block().position() + target, mode);
    setTextCursor(cursor);
}

}  // namespace sky
