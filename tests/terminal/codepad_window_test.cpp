// The CLI codepad as a user drives it: options, line numbers through the
// "Line Numbers" dialog, files in their encodings, and the board commands,
// with the packets kept by a test port.
#include "terminal/codepad_window.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <fstream>
#include <iterator>

#include "link/message_types.h"
#include "platform/code_editor.h"
#include "terminal/line_numbers_dialog.h"
#include "tests/support/packet_log.h"
#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

// A string built with an explicit length keeps its zero bytes here, which the packet comparisons
// below rely on.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A codepad wired to a real packet builder, flash transfer and paced sender, with the packets
// ending up in `port` and the dialogs replaced by callbacks over the fixture's fields. The order
// of the fields matters: the builder needs `stats`, the transfer and the sender need the builder,
// and `codepad` comes last so that it is destroyed first, while what its callbacks use still
// exists.
class CodepadTest : public ::testing::Test {
protected:
    CodepadTest() {
        builder.SetPort(&port);
        TCodepadDialogs dialogs;
        // The callbacks read the fields when they are called, so a test sets a path just before it
        // triggers the command. An empty path stands for a cancelled dialog.
        dialogs.open_path = [this] { return open_path; };
        dialogs.save_path = [this] { return save_path; };
        dialogs.show_message = [this](const QString& text) { messages << text; };
        codepad = std::make_unique<TForm12>(
            flash, sender, [this] { ++forward; }, dialogs);
    }

    Bytes ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string WriteFile(const std::string& name, const Bytes& bytes) {
        const std::string path = folder.File(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // Answers the next "Line Numbers" dialog with these fields and a button.
    void AnswerNumbers(QString start, QString step, bool ok) {
        // Must be called before the command is triggered: trigger() does not return while the
        // dialog is open, and the timer fires from the event loop that runs meanwhile.
        QTimer::singleShot(0, [this, start, step, ok] {
            TForm13& dialog = codepad->numbers_dialog();
            // Noted before the fields are overwritten, so `proposed` holds what the dialog
            // offered, such as "115/5", and not the test's answer.
            proposed << dialog.Edit1->text() + "/" + dialog.Edit2->text();
            dialog.Edit1->setText(start);
            dialog.Edit2->setText(step);
            (ok ? dialog.Button1 : dialog.Button2)->click();
        });
    }
    // Positions are Qt's, where a line break counts as one character. Equal positions leave a bare
    // cursor with no selection.
    void Select(int from, int to) {
        QTextCursor cursor = codepad->Memo1->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        codepad->Memo1->setTextCursor(cursor);
    }

    TLinkStats stats;
    test::PacketLog port;
    TPacketBuilder builder{stats};
    FlashTransferEvents flash_events;
    // The clock stands still at 0, so no waiting time in the transfer runs out during a test.
    TFlashTransfer flash{builder, flash_events, [] { return uint64_t{0}; }};
    TPacedSender sender{builder};
    QString open_path, save_path;
    QStringList messages, proposed;
    int forward = 0;
    test::TempFolder folder;
    std::unique_ptr<TForm12> codepad;
};

TEST_F(CodepadTest, MenusAndShortcuts) {
    EXPECT_EQ(codepad->windowTitle(), "CLI Codepad");
    EXPECT_TRUE(codepad->windowFlags() & Qt::WindowStaysOnTopHint);
    QStringList menus;
    for (QAction* a : codepad->MainMenu1->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "N&umbers", "OPTION"}));
    const std::pair<QAction*, const char*> shortcuts[] = {
        {codepad->New1, "Ctrl+N"},       {codepad->Open1, "Ctrl+O"}, {codepad->Save1, "Ctrl+S"},
        {codepad->Cut1, "Ctrl+X"},       {codepad->Copy1, "Ctrl+C"}, {codepad->Paste1, "Ctrl+V"},
        {codepad->Selectall1, "Ctrl+A"},
    };
    for (const auto& [action, keys] : shortcuts) {
        EXPECT_EQ(action->shortcut(), QKeySequence(keys)) << keys;
    }
    EXPECT_EQ(codepad->Writetoboard1->text(), "<<Upload to FLASH>>");
    EXPECT_EQ(codepad->AddReplace1->text(), "Insert...");
}

TEST_F(CodepadTest, OptionFlagsFromTheMenu) {
    EXPECT_EQ(codepad->flags(), 0x08);
    codepad->AutoRun1->trigger();
    // AutoRun brings AutoLoad with it: 0x08 | 0x03 = 0x0B. Taking AutoLoad away below clears both
    // bits again, since a script that is not loaded cannot run by itself.
    EXPECT_EQ(codepad->flags(), 0x0B);
    EXPECT_TRUE(codepad->AutoLoad1->isChecked());
    EXPECT_TRUE(codepad->AutoRun1->isChecked());
    codepad->AutoLoad1->trigger();
    EXPECT_EQ(codepad->flags(), 0x08);
    EXPECT_FALSE(codepad->AutoLoad1->isChecked());
    EXPECT_FALSE(codepad->AutoRun1->isChecked());
    codepad->NonBreak1->trigger();
    // NonBreak is bit 2 and independent of the other two: 0x08 | 0x04 = 0x0C.
    EXPECT_EQ(codepad->flags(), 0x0C);
    EXPECT_TRUE(codepad->NonBreak1->isChecked());
    // A script from the board brings its options, bit 3 set and 4 to 7 clear.
    codepad->LoadScript(0xF3, B("10 END"));
    // The loaded options replace the menu's instead of being merged with them: 0xF3 has bits 0 and
    // 1 set and bit 2 clear, so AutoRun comes on and the NonBreak chosen above goes off.
    EXPECT_EQ(codepad->flags(), 0x0B);
    EXPECT_TRUE(codepad->AutoRun1->isChecked());
    EXPECT_FALSE(codepad->NonBreak1->isChecked());
    EXPECT_EQ(codepad->Memo1->toPlainText(), "10 END");
}

// Three lines numbered from 100 by 5; the next Insert proposes 115.
TEST_F(CodepadTest, InsertNumbersThroughTheDialog) {
    codepad->Memo1->setPlainText("PRINT A\n\nGOTO 100");
    AnswerNumbers("100", "5", true);
    codepad->AddReplace1->trigger();
    // The empty line takes a number too, followed by its blank, so the third line gets 100 + 2 * 5
    // = 110.
    EXPECT_EQ(codepad->Memo1->toPlainText(), "100 PRINT A\n105 \n110 GOTO 100");
    AnswerNumbers("10", "10", false);  // Cancel changes nothing
    codepad->AddReplace1->trigger();
    EXPECT_EQ(proposed, (QStringList{"10/10", "115/5"}));
    EXPECT_EQ(codepad->Memo1->toPlainText(), "100 PRINT A\n105 \n110 GOTO 100");
    // The start moved on by three lines of 5 in the first run. The cancelled dialog had 10 and 10
    // typed into it, and neither was taken over.
    EXPECT_EQ(codepad->numbering().start, 115);
    // Numbered lines get new numbers; undo brings the old ones back at once.
    AnswerNumbers("1", "1", true);
    codepad->AddReplace1->trigger();
    EXPECT_EQ(codepad->Memo1->toPlainText(), "1 PRINT A\n2 \n3 GOTO 100");
    codepad->Memo1->undo();
    EXPECT_EQ(codepad->Memo1->toPlainText(), "100 PRINT A\n105 \n110 GOTO 100");
}

TEST_F(CodepadTest, NotAnIntegerIsReportedAndTheDialogStaysOpen) {
    codepad->Memo1->setPlainText("A");
    // Both attempts happen in one callback because the first click leaves the dialog open. The
    // second has to be accepted, or trigger() below would not return.
    QTimer::singleShot(0, [this] {
        TForm13& dialog = codepad->numbers_dialog();
        dialog.Edit2->setText("2.5");
        dialog.Button1->click();
        EXPECT_TRUE(dialog.isVisible());
        dialog.Edit2->setText("3");
        dialog.Edit1->setText("7");
        dialog.Button1->click();
    });
    codepad->AddReplace1->trigger();
    EXPECT_EQ(messages, QStringList{"'2.5' is not a valid integer value"});
    EXPECT_EQ(codepad->Memo1->toPlainText(), "7 A");
    // One line was numbered, so the next start is 7 + 3 = 10. The refused "2.5" left no trace in
    // the step.
    EXPECT_EQ(codepad->numbering().start, 10);
    EXPECT_EQ(codepad->numbering().step, 3);
}

TEST_F(CodepadTest, DialogOpensBesideTheCodepad) {
    codepad->move(300, 200);
    codepad->show();
    QPoint at;
    // The place is read while the dialog is up; the click on Button2 then closes it so that
    // trigger() can return.
    QTimer::singleShot(0, [this, &at] {
        at = codepad->numbers_dialog().frameGeometry().topLeft();
        codepad->numbers_dialog().Button2->click();
    });
    codepad->AddReplace1->trigger();
    const QRect frame = codepad->frameGeometry();
    // The dialog's corner lies 80 pixels left of the middle of the codepad's frame and 80 below
    // its top: a frame top of 200 puts it at 280.
    EXPECT_EQ(at, QPoint(frame.center().x() - 80, frame.top() + 80));
}

// Only the selected lines lose their numbers.
TEST_F(CodepadTest, RemoveNumbersOfTheSelectedLines) {
    codepad->Memo1->setPlainText("  10 PRINT X\n20  GOTO 10\n30\nREM 40");
    const int second = codepad->Memo1->document()->findBlockByNumber(1).position();
    Select(second + 2, second + 14);  // from inside line 2 to the end of line 3
    codepad->Remove1->trigger();
    EXPECT_EQ(codepad->Memo1->toPlainText(), "  10 PRINT X\n GOTO 10\n\nREM 40");
    Select(0, 0);
    codepad->Remove1->trigger();
    EXPECT_EQ(codepad->Memo1->toPlainText(), "PRINT X\n GOTO 10\n\nREM 40");
}

// New text is saved as 8-bit code page 1251; a loaded file keeps its
// encoding and comes back byte for byte.
TEST_F(CodepadTest, FilesKeepTheirEncoding) {
    codepad->Memo1->setPlainText("10 PRINT \"Ёж\"\n20 END");
    save_path = QString::fromStdString(folder.File("new.bas"));
    codepad->Save1->trigger();
    // Code page 1251 has the two Cyrillic letters at 0xA8 and 0xE6. The editor's single line break
    // becomes CR LF, and no break is added after the last line.
    EXPECT_EQ(ReadFile(folder.File("new.bas")), B("10 PRINT \"\xA8\xE6\"\r\n20 END"));

    // Little-endian UTF-16: the byte order mark, A, U+0401 as 01 04, then CR and LF. The mark must
    // not show up in the text, yet has to be there again after saving.
    const Bytes utf16 = {0xFF, 0xFE, 'A', 0, 0x01, 0x04, '\r', 0, '\n', 0};
    open_path = QString::fromStdString(WriteFile("wide.bas", utf16));
    codepad->Open1->trigger();
    EXPECT_EQ(codepad->encoding(), TextEncoding::utf16le);
    EXPECT_EQ(codepad->Memo1->toPlainText(), "A\u0401\n");
    save_path = QString::fromStdString(folder.File("wide-again.bas"));
    codepad->Save1->trigger();
    EXPECT_EQ(ReadFile(folder.File("wide-again.bas")), utf16);

    codepad->New1->trigger();
    EXPECT_TRUE(codepad->Memo1->toPlainText().isEmpty());
    // New also drops the loaded file's encoding; otherwise the next script would be saved as
    // UTF-16.
    EXPECT_EQ(codepad->encoding(), TextEncoding::cp1251);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(CodepadTest, NoBreakSpacesAndLackingCharacters) {
    codepad->Memo1->setPlainText(QString::fromUtf8("A\u00A0B \u00E9"));
    save_path = QString::fromStdString(folder.File("nbsp.bas"));
    codepad->Save1->trigger();
    // The no-break space has its own place, 0xA0, and must not turn into an ordinary blank; the
    // accented e has none and becomes '?'. The literal is split because a hex escape takes in
    // following hex digits, and B is one.
    EXPECT_EQ(ReadFile(folder.File("nbsp.bas")), B("A\xA0"
                                                   "B ?"));
    EXPECT_EQ(messages,
              QStringList{"1 characters have no place in code page 1251 and were written as '?'."});
}

TEST_F(CodepadTest, OpenFailureIsReportedAndTheTextStays) {
    codepad->Memo1->setPlainText("kept");
    open_path = QString::fromStdString(folder.File("missing.bas"));
    codepad->Open1->trigger();
    // Stops here when there is no message, since the next line reads the first one.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("missing.bas"));
    EXPECT_EQ(codepad->Memo1->toPlainText(), "kept");
    open_path.clear();  // cancelled
    codepad->Open1->trigger();
    EXPECT_EQ(codepad->Memo1->toPlainText(), "kept");
}

TEST_F(CodepadTest, FlashCommands) {
    codepad->Readfromboard1->trigger();
    EXPECT_EQ(port.Take(), (Bytes{msg::kScriptArea, 3, 255, 255}));
    codepad->AutoRun1->trigger();
    codepad->Memo1->setPlainText("10 A\n20 B");
    flash.SetWriteCode(0xA1B2C3D4);
    codepad->Writetoboard1->trigger();
    EXPECT_EQ(forward, 1);
    // The write code travels high byte first, between the opening bytes and nothing else: the
    // image itself waits for the board's request.
    EXPECT_EQ(port.Take(), (Bytes{msg::kScriptArea, 1, 0xA1, 0xB2, 0xC3, 0xD4}));
    // The board asks for the image: flags, the text with CR LF, two zeros, 0xFF.
    flash.OnFlashArea(msg::kScriptArea, Bytes{129});
    // Flags, 4 characters, CR LF and 4 characters make 11 bytes; with the two zeros 13, so 115
    // bytes of 0xFF fill the block of 128. The literal is split to keep the digits of "10" out of
    // the hex escape.
    Bytes image =
        B(std::string("\x0B"
                      "10 A\r\n20 B",
                      11));
    image.insert(image.end(), {0, 0});
    image.resize(128, 0xFF);
    Bytes block{msg::kScriptArea, 2, 0, 0};
    block.insert(block.end(), image.begin(), image.end());
    EXPECT_EQ(port.Take(), block);
}

// The window stays disabled until the script is out; the board gets LF
// line ends, then LF, 0, 0.
TEST_F(CodepadTest, UploadToTerminal) {
    codepad->Memo1->setPlainText("10 A\n20 B");
    codepad->Uploadtoterminal2->trigger();
    EXPECT_FALSE(codepad->isEnabled());
    // The length has to be given, as a plain literal would end at the first zero: 1 leading byte,
    // two lines of 5 with their LF, and 2 zeros make 13.
    EXPECT_EQ(port.Take(), B(std::string("\x38"
                                         "10 A\n20 B\n\0\0",
                                         13)));
    // The short script went out whole on the trigger. The window comes back with the next step,
    // which finds nothing left to send.
    bool tick = true;
    sender.Step(tick);
    EXPECT_TRUE(codepad->isEnabled());
    EXPECT_TRUE(port.packets.empty());

    // Already refused although it is 4 below 128 * 1024 = 131072: the limit covers more than the
    // bare text. A refusal must leave the window enabled, since no sending follows that would
    // enable it again.
    codepad->Memo1->setPlainText(QString(131068, 'x'));
    codepad->Uploadtoterminal2->trigger();
    EXPECT_EQ(messages, QStringList{"File is too big!\n No more than 128k!"});
    EXPECT_TRUE(codepad->isEnabled());
    EXPECT_TRUE(port.packets.empty());
}

}  // namespace
}  // namespace sky::console
