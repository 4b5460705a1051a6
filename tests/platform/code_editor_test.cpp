/*
 * Drives CodeEditor with simulated keys and checks the resulting text, caret and selection, which
 * differ from a plain text edit's around indents and trailing blanks.
 */
#include "platform/code_editor.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>

namespace sky {
namespace {

TEST(CodeEditor, EnterKeepsTheIndentAndDropsTrailingBlanks) {
    CodeEditor editor;
    editor.setPlainText("  10 PRINT X   ");
    editor.moveCursor(QTextCursor::End);
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, "20 END");
    EXPECT_EQ(editor.toPlainText(), "  10 PRINT X\n  20 END");
    // Undone in one step.
    editor.undo();
    // The first undo removes the typed line, the second the line break, indent and trimmed blanks
    // together.
    editor.undo();
    EXPECT_EQ(editor.toPlainText(), "  10 PRINT X   ");
}

TEST(CodeEditor, TabInsertsATabAndEndStopsAtTheLastCharacter) {
    CodeEditor editor;
    editor.setPlainText("A");
    editor.moveCursor(QTextCursor::End);
    QTest::keyClick(&editor, Qt::Key_Tab);
    QTest::keyClicks(&editor, "B  ");
    EXPECT_EQ(editor.toPlainText(), "A\tB  ");
    editor.moveCursor(QTextCursor::Start);
    QTest::keyClick(&editor, Qt::Key_End);
    // In "A\tB  " the first End stops after B, at 3; a second goes on past the blanks to 5.
    EXPECT_EQ(editor.textCursor().positionInBlock(), 3);
    QTest::keyClick(&editor, Qt::Key_End);
    EXPECT_EQ(editor.textCursor().positionInBlock(), 5);
    QTest::keyClick(&editor, Qt::Key_Home);
    QTest::keyClick(&editor, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(editor.textCursor().selectedText(), "A\tB");
}

}  // namespace
}  // namespace sky
