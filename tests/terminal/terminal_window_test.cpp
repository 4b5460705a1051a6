// The terminal window as a user drives it: typed lines, files, the board's
// text and Clear, with the packets it sends kept by a test port.
#include "terminal/terminal_window.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "link/message_types.h"
#include "tests/support/packet_log.h"
#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

// Each test gets its own window wired to a real builder and sender, with only the port and the two
// dialogs faked. Bytes go from the window through the sender and builder into the port, and tests
// advance time by calling Step themselves.
class TerminalWindowTest : public ::testing::Test {
protected:
    // The lambdas read open_path when the window calls them, so a test may set the path after the
    // window is built.
    TerminalWindowTest() {
        builder.SetPort(&port);
        TTerminalDialogs dialogs;
        dialogs.open_path = [this] { return open_path; };
        dialogs.show_message = [this](const QString& text) { messages << text; };
        window = std::make_unique<TForm10>(sender, dialogs);
    }

    // The text of every packet sent, checking each is type 56.
    std::vector<std::string> Sent() { return port.TakeTexts(msg::kTerminalInput); }
    // Ticks until the sender has nothing left.
    void TickUntilDone() {
        // The largest file sent here takes 3277 packets, so 5000 steps are enough, and a sender
        // that never finishes fails the test instead of hanging it. The tick is raised again
        // before each Step.
        for (int i = 0; i < 5000 && sender.busy(); ++i) {
            tick = true;
            sender.Step(tick);
        }
        // ASSERT leaves only this helper; the calling test goes on.
        ASSERT_FALSE(sender.busy());
    }
    // Binary mode keeps CR LF exactly as given, and the temporary stream closes at the end of its
    // statement, so the file is complete before the window opens it.
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = folder.File(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    void Board(const std::string& text) {
        window->OnTerminalText(Payload(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }

    // Order matters: the builder is made from stats and the sender from the builder. The window
    // comes last, so it is destroyed first, while the sender is still there.
    TLinkStats stats;
    test::PacketLog port;
    TPacketBuilder builder{stats};
    TPacedSender sender{builder};
    bool tick = false;
    // Left unset, it plays a cancelled dialog.
    QString open_path;
    QStringList messages;
    test::TempFolder folder;
    std::unique_ptr<TForm10> window;
};

TEST_F(TerminalWindowTest, ControlsAndCaption) {
    EXPECT_EQ(window->windowTitle(), "Q Terminal #1");
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->Memo1->isReadOnly());
    EXPECT_EQ(window->Edit1->maxLength(), 16384);
    EXPECT_EQ(window->Button2->text(), "Send");
    EXPECT_EQ(window->Button3->text(), "Send File...");
    EXPECT_EQ(window->Button1->text(), "Clear");
}

// Enter sends the line and CR in one packet and empties the field.
TEST_F(TerminalWindowTest, EnterSendsATwoLetterLine) {
    window->Edit1->setText("ab");
    QTest::keyClick(window->Edit1, Qt::Key_Return);
    EXPECT_EQ(Sent(), std::vector<std::string>{"ab\r"});
    EXPECT_TRUE(window->Edit1->text().isEmpty());
}

// 45 letters and the CR make 46 bytes: 40 leave on the click itself, the other 6 wait for the next
// tick.
TEST_F(TerminalWindowTest, SendSplitsA45CharacterLineOneTickApart) {
    window->Edit1->setText(QString(45, 'z'));
    window->Button2->click();
    EXPECT_EQ(Sent(), std::vector<std::string>{std::string(40, 'z')});
    tick = true;
    sender.Step(tick);
    // Sent takes the packets out of the port, so this sees just the second one.
    EXPECT_EQ(Sent(), std::vector<std::string>{"zzzzz\r"});
    EXPECT_TRUE(window->Edit1->text().isEmpty());
}

// Each letter becomes one byte, 0xCF and 0xF0, not the two it has in UTF-8.
TEST_F(TerminalWindowTest, TypedCyrillicLeavesAsCodePage1251) {
    window->Edit1->setText("Пр");
    window->Button2->click();
    EXPECT_EQ(Sent(), std::vector<std::string>{"\xCF\xF0\r"});
}

// A file arrives whole, without its CRs.
TEST_F(TerminalWindowTest, FileArrivesWholeWithLineFeeds) {
    const std::string fifty(50, 'x');
    const struct {
        const char* name;
        std::string file;
        std::vector<std::string> sent;
    } cases[] = {
        {"CR LF line ends", "10 PRINT 1\r\n20 END\r\n", {"10 PRINT 1\n20 END\n"}},
        {"no break at the end", "10 PRINT 1\r\n20 END", {"10 PRINT 1\n20 END"}},
        {"one byte", "x", {"x"}},
        {"two bytes", "ab", {"ab"}},
        {"fifty bytes", fifty, {std::string(40, 'x'), std::string(10, 'x')}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open_path = QString::fromStdString(WriteFile("lines.bas", c.file));
        window->Button3->click();
        TickUntilDone();
        EXPECT_EQ(Sent(), c.sent);
    }
    // Checked after all the cases, so the empty file too must pass without a message.
    EXPECT_TRUE(messages.isEmpty());
}

// The limit is 128 * 1024 = 131072 bytes, and a file of exactly that size is already refused;
// 131071 is the largest that goes.
TEST_F(TerminalWindowTest, FilesFrom128KilobytesAreRefused) {
    struct Case {
        size_t size;
        bool sent;
    };
    for (const Case& c : {Case{131072, false}, Case{200000, false}, Case{131071, true}}) {
        SCOPED_TRACE(c.size);
        messages.clear();
        window->SendFile(QString::fromStdString(WriteFile("big.bas", std::string(c.size, 'x'))));
        TickUntilDone();
        const std::vector<std::string> sent = Sent();
        if (c.sent) {
            EXPECT_TRUE(messages.isEmpty());
            size_t bytes = 0;
            for (const std::string& p : sent) bytes += p.size();
            EXPECT_EQ(bytes, c.size);
            // Rounds up: 131071 bytes fill 3276 packets of 40 and leave 31 for one more, 3277 in
            // all.
            EXPECT_EQ(sent.size(), (c.size + 39) / 40);
        } else {
            EXPECT_EQ(messages, QStringList{"File is too big!\n No more than 128k!"});
            EXPECT_TRUE(sent.empty());
        }
    }
}

TEST_F(TerminalWindowTest, CancelledOrUnreadableFileSendsNothing) {
    window->Button3->click();  // the dialog cancelled
    window->SendFile(QString::fromStdString(folder.File("missing.bas")));
    // One message for both attempts: cancelling stays silent, the missing file is reported.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("missing.bas"));
    EXPECT_TRUE(Sent().empty());
}

// The display holds the buffer's last 8192 bytes, as code page 1251 text.
TEST_F(TerminalWindowTest, BoardTextShowsTheLast8192BytesAndClearEmptiesAll) {
    Board("\xCF\xF0\xE8\xE2\xE5\xF2\r\n");
    EXPECT_EQ(window->Memo1->toPlainText(), "Привет\n");
    std::string output;
    for (int i = 0; i < 9000; ++i) output += char('a' + i % 26);
    for (size_t at = 0; at < output.size(); at += 200) Board(output.substr(at, 200));
    // The buffer keeps all 8 + 9000 bytes; only the display is cut to the last 8192.
    EXPECT_EQ(window->buffer().size(), 9008u);
    EXPECT_EQ(window->Memo1->toPlainText().toStdString(), output.substr(9000 - 8192));
    // The cursor stands after the last character, at the newest text.
    EXPECT_EQ(window->Memo1->textCursor().position(), 8192);
    window->Button1->click();
    EXPECT_EQ(window->buffer().size(), 0u);
    EXPECT_TRUE(window->Memo1->toPlainText().isEmpty());
}

TEST_F(TerminalWindowTest, TextWithoutBreaksGrowsOneLine) {
    Board("> ver");
    Board("sion");
    EXPECT_EQ(window->Memo1->toPlainText(), "> version");
    EXPECT_EQ(window->Memo1->document()->blockCount(), 1);
    // A lone CR breaks the line too, while the CR LF pair in the test above gives a single break.
    Board("\rok\n");
    EXPECT_EQ(window->Memo1->toPlainText(), "> version\nok\n");
}

}  // namespace
}  // namespace sky::console
