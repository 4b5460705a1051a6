// The LED sequencer window: what it sends, what it shows of the board's
// program, its refusals and its files; and a program written to the simulated
// board reads back identical.
#include "service/led_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <filesystem>

#include "base/file_io.h"
#include "boardsim/simulated_board.h"
#include "link/capture_port.h"
#include "link/link.h"
#include "link/message_types.h"
#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

// The image right after Read or a full clear: no steps, the mode byte and the enable bits zero.
const Bytes kEmpty = {15, 0, 7, 9, 11, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Passes the LED block that the link has decoded on to the window. The pointer is set after the
// window is built and must be valid before the first Feed.
struct ToWindow : LinkEvents {
    TForm5* window = nullptr;
    void OnLedSequence(Payload block) override { window->OnLedSequence(block); }
};

// Connects the window to a link whose output is captured, so tests read sent frames from `port`
// and play the board by feeding frames to `link`. The connected flag is set by hand because no
// handshake takes place. The dialog callbacks read the fixture's fields when they are called, so a
// test can change a path between two calls, and an empty path stands for a cancelled dialog.
class LedWindowTest : public ::testing::Test {
protected:
    LedWindowTest() {
        link.builder.SetPort(&port);
        link.flags.connected = true;
        TLedDialogs dialogs;
        dialogs.open_path = [this] { return open_path; };
        dialogs.save_path = [this] { return save_path; };
        dialogs.show_message = [this](const QString& text) { messages << text; };
        window = std::make_unique<TForm5>(link.builder, dialogs);
        events.window = window.get();
        link.SetEvents(&events);
    }

    Bytes Image() const {
        return Bytes(window->program().Bytes().begin(), window->program().Bytes().end());
    }
    // Sequences are numbered from 1 and the list boxes from 0, hence k - 1.
    QStringList Lines(int k) const {
        QStringList lines;
        for (int i = 0; i < window->ListBox[k - 1]->count(); ++i)
            lines << window->ListBox[k - 1]->item(i)->text();
        return lines;
    }
    // Fills in the time and the LED boxes only; the step enters the program when Add is called.
    void Step(const char* seconds, std::array<bool, 4> leds) {
        window->Edit1->setText(seconds);
        for (int i = 0; i < 4; ++i) window->LedState[i]->setChecked(leds[i]);
    }

    CapturePort port;
    TLink link;
    ToWindow events;
    // Declared after the port and the link, so the window is destroyed before them.
    std::unique_ptr<TForm5> window;
    QString open_path, save_path;
    QStringList messages;
};

// Read empties the image at once, before any answer, so the window never shows an old program as
// if it were the board's. The answer then fills the lists and the controls together.
TEST_F(LedWindowTest, ReadSendsTheRequestAndShowsTheBoardsProgram) {
    window->Read();
    EXPECT_EQ(port.Take(), EncodeFrame(msg::kRequestLedSequence, {}));
    EXPECT_EQ(Image(), kEmpty);

    // Sequence 2: LED 1 and LED 3 for 0.1 s, then all off for 20 s; sequence 4 enabled.
    const Bytes program = {19,   0xD2, 7,    9, 15, 17, 0x08, 0, 0, 0x50,
                           0x05, 0x03, 0xE8, 0, 0,  0,  0,    0, 0};
    link.Feed(EncodeFrame(msg::kLedSequence, program));
    EXPECT_EQ(Image(), program);
    EXPECT_EQ(Lines(2), QStringList({"LED1 LED3 for 0.10sec", "All off for 20.00sec"}));
    for (int k : {1, 3, 4}) EXPECT_TRUE(Lines(k).isEmpty());
    // Byte 1 is 0xD2, binary 11 01 0010: mode 3, channel 1, and bit 1 for channel 1 in use. Byte 6
    // is 0x08, so only the fourth enable box is checked.
    EXPECT_EQ(window->ComboBox1->currentIndex(), 3);
    EXPECT_EQ(window->ComboBox2->currentIndex(), 1);
    EXPECT_TRUE(window->ChannelUsage[1]->isChecked());
    EXPECT_FALSE(window->ChannelUsage[0]->isChecked());
    EXPECT_TRUE(window->Enabled[3]->isChecked());
    EXPECT_FALSE(window->Enabled[0]->isChecked());

    // A board without a program, and a malformed block, leave it as it is.
    link.Feed(EncodeFrame(msg::kLedSequence, {255}));
    // The last word is 9 instead of zero, so sequence 4 has no end word and the block is refused
    // as a whole.
    link.Feed(EncodeFrame(msg::kLedSequence, {15, 0, 7, 9, 11, 13, 0, 0, 0, 0, 0, 0, 0, 0, 9}));
    EXPECT_EQ(Image(), program);
    // Pending events run before the count, so a message that waits in the event loop is included.
    // One message is expected for two blocks, since 255 is silent.
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Sequence 4")) << messages[0].toStdString();

    // Read again drops it; 255 then keeps the empty program.
    window->Read();
    link.Feed(EncodeFrame(msg::kLedSequence, {255}));
    EXPECT_EQ(Image(), kEmpty);
    EXPECT_TRUE(Lines(2).isEmpty());
}

TEST_F(LedWindowTest, EditsThenWriteSendsTheImage) {
    window->Read();
    // Discards the request that Read has sent; otherwise the check that nothing goes out before
    // Write would fail.
    port.Take();
    Step("0.1", {true, false, true, false});
    window->Add(2);
    Step("20", {false, false, false, false});
    window->Add(2);
    window->ComboBox1->setCurrentIndex(2);
    // Qt emits activated only when the user picks an entry, not on setCurrentIndex, so the signal
    // is sent by hand.
    emit window->ComboBox1->activated(2);
    window->ChannelUsage[3]->click();
    window->Enabled[1]->click();
    EXPECT_EQ(Lines(2), QStringList({"LED1 LED3 for 0.10sec", "All off for 20.00sec"}));
    EXPECT_TRUE(port.bytes.empty());  // nothing is sent before Write

    window->Write();
    // The edits meet in two header bytes: 0x88 is mode 2 in the top two bits with bit 3 for the
    // fourth channel box, and 0x02 is the enable bit of sequence 2. The step of 20 s is 1000
    // units, 0x03E8.
    const Bytes image = {19,   0x88, 7,    9, 15, 17, 0x02, 0, 0, 0x50,
                         0x05, 0x03, 0xE8, 0, 0,  0,  0,    0, 0};
    EXPECT_EQ(Image(), image);
    EXPECT_EQ(port.Take(), EncodeFrame(msg::kLedWrite, image));

    window->ClearAll(2);
    EXPECT_TRUE(Lines(2).isEmpty());
    // Both steps are gone, 19 - 2 * 2 = 15, while the settings in the header are not part of what
    // ClearAll is asked to remove.
    EXPECT_EQ(window->program().length(), 15);
}

// Each text fails at a different point: "abc" is no number, 0.01 s is half a unit and is cut to 0,
// and 82 s is 4100 units, above the 4095 that fit in a step. One message appears for each, and the
// image stays empty.
TEST_F(LedWindowTest, RefusedSteps) {
    window->Read();
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"abc", "'abc' is not a valid floating point value."},
        {"0", kLedDurationText},
        {"0.01", kLedDurationText},
        {"82", kLedDurationText},
    };
    for (const auto& c : cases) {
        messages.clear();
        Step(c.text, {true, false, false, false});
        window->Add(1);
        EXPECT_EQ(messages, QStringList({c.message})) << c.text;
        EXPECT_EQ(Image(), kEmpty) << c.text;
    }
}

// Every time the caption invites (0.02 to 20 s in steps of 0.02) is stored
// as the units typed, and its line shows it where two digits can.
TEST_F(LedWindowTest, EveryInvitedStepTimeIsStoredExactly) {
    window->Read();
    // One unit is 0.02 s, so counting in whole hundredths keeps the expected text free of
    // floating-point error. For 65 units the text is first "1.30" and then, as typed, "1.3".
    for (int units = 1; units <= 1000; ++units) {
        const int hundredths = 2 * units;
        std::string text = std::to_string(hundredths / 100) + "." +
                           std::to_string(hundredths % 100 / 10) + std::to_string(hundredths % 10);
        const std::string shown = text;
        while (text.back() == '0') text.pop_back();  // as typed: "0.1", "1.3", "20"
        // Stripping zeros stops at the point, so "20.00" becomes "20." and then "20", and the zero
        // of the whole part survives.
        if (text.back() == '.') text.pop_back();
        SCOPED_TRACE(text);
        Step(text.c_str(), {true, false, false, false});
        window->Add(1);
        EXPECT_EQ(window->program().Steps(1), std::vector<uint16_t>{uint16_t(0x1000 | units)});
        // The line shows two significant digits. 130 hundredths reduce to 13 and are compared,
        // while 134 stays at three digits and is left out, since its line reads 1.30.
        int digits = hundredths;  // significant digits of the time
        while (digits % 10 == 0) digits /= 10;
        if (digits < 100) {
            EXPECT_EQ(Lines(1).join("\n").toStdString(), "LED1 for " + shown + "sec");
        }
        // Each time starts with an empty sequence; without this the step limit would be reached
        // long before 1000.
        window->ClearAll(1);
    }
    EXPECT_TRUE(messages.isEmpty());
}

// "Add" stops where "Write" would refuse the result; a longer program from
// a file is neither extended nor sent.
TEST_F(LedWindowTest, TooLongProgramIsNeitherExtendedNorSent) {
    window->Read();
    port.Take();
    Step("0.02", {true, false, false, false});
    for (int i = 0; i < 115; ++i) window->Add(1 + i % 4);
    EXPECT_EQ(window->program().length(), 245);
    EXPECT_TRUE(messages.isEmpty());
    const Bytes longest = Image();
    window->Add(4);  // a 116th step could not be written
    EXPECT_EQ(messages, QStringList({led::kTooLongText}));
    EXPECT_EQ(Image(), longest);
    // The refused Add must not stop the 115 steps already there from being sent.
    window->Write();
    EXPECT_EQ(port.Take(), EncodeFrame(msg::kLedWrite, longest));

    // 116 steps in sequence 1: 247 bytes.
    Bytes full = {247, 0, 7, 241, 243, 245, 0};
    // Add stops at 115 steps, so the longer image is put together byte by byte and reaches the
    // window through a file. The eight zeros added last are the four end words.
    for (int i = 0; i < 116; ++i) full.insert(full.end(), {0x10, 0x01});
    full.insert(full.end(), 8, 0);
    test::TempFolder folder;
    open_path = QString::fromStdString(folder.File("full.led"));
    ASSERT_TRUE(WriteFileAtomically(open_path.toStdString(), full, nullptr));
    window->Load();
    ASSERT_EQ(Image(), full);
    messages.clear();
    window->Add(1);
    window->Write();
    // One message comes from Add and one from Write. The port was emptied by the last Take, so any
    // byte found in it now would have been sent by this Write.
    EXPECT_EQ(messages, QStringList({led::kTooLongText, led::kTooLongText}));
    EXPECT_EQ(Image(), full);
    EXPECT_TRUE(port.bytes.empty());
}

TEST_F(LedWindowTest, Files) {
    test::TempFolder folder;
    window->Read();
    save_path = QString::fromStdString(folder.File("empty.led"));
    window->Save();
    EXPECT_EQ(std::filesystem::file_size(folder.File("empty.led")), 15u);

    Step("1.3", {false, true, false, false});
    window->Add(3);
    save_path = QString::fromStdString(folder.File("one.led"));
    window->Save();
    // Read empties the window again, so the line checked below can only come from the file.
    window->Read();
    open_path = save_path;
    window->Load();
    EXPECT_EQ(Lines(3), QStringList({"LED2 for 1.30sec"}));

    // Refused: the image and the lists stay; a cancelled dialog does nothing.
    const Bytes before = Image();
    open_path = QString::fromStdString(folder.File("missing.led"));
    window->Load();
    open_path.clear();
    window->Load();
    save_path = QString::fromStdString(folder.File("no/folder/x.led"));
    window->Save();
    EXPECT_EQ(Image(), before);
    EXPECT_EQ(Lines(3), QStringList({"LED2 for 1.30sec"}));
    // Two of the three calls failed and reported it; the cancelled one adds no message.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].contains("missing.led"));
    EXPECT_TRUE(messages[1].contains("x.led"));
}

TEST_F(LedWindowTest, ProgramWrittenToTheBoardReadsBackIdentical) {
    sim::SimulatedBoard board;
    // One round trip: the board gets what the window has sent, and its output goes back through
    // the link to the window. Nothing moves between them until this is called.
    const auto exchange = [&] {
        board.Receive(port.Take());
        link.Feed(board.TakeOutput());
    };
    window->Read();
    exchange();
    const Bytes defaults = Image();
    EXPECT_NE(defaults, kEmpty);  // the board's own program arrived

    for (int k = 1; k <= 4; ++k) window->ClearAll(k);
    Step("0.5", {true, false, false, true});
    window->Add(1);
    Step("2", {false, true, true, false});
    window->Add(4);
    window->Add(4);
    window->Enabled[0]->click();
    // Taken before Write, so the comparison at the end is with what was edited and not with
    // something changed on the way.
    const Bytes written = Image();
    window->Write();
    exchange();

    window->Read();
    // The window's own copy is gone at this point, so the match after the exchange proves that the
    // board kept the program. The two equal steps in sequence 4 must come back as two.
    EXPECT_EQ(Image(), kEmpty);
    exchange();
    EXPECT_EQ(Image(), written);
    EXPECT_EQ(Lines(4), QStringList({"LED2 LED3 for 2.00sec", "LED2 LED3 for 2.00sec"}));
}

}  // namespace
}  // namespace sky::console
