// The "PTR" tab: the control block from its group, the axis buttons, the
// refresh from reported pieces (with the write-back of a changed inversion
// box), the status labels, the slider rate limit, and the simulated board.
#include "config/ptr_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "console/link_supervisor.h"
#include "link/message_types.h"
#include "platform/track_bar.h"
#include "tests/config/tab_fixture.h"

namespace sky::console {
namespace {

using test::Bytes;
using test::Frames;

// Nesting two calls builds a whole packet in the form that Frames() takes: With(28, With(12,
// block)) is the type byte 28, then 12, then the block.
Bytes With(uint8_t first, const Bytes& rest) {
    Bytes p = {first};
    p.insert(p.end(), rest.begin(), rest.end());
    return p;
}

// Lower -500, upper 700, neutral 100, gain 1234 inverted.
const Bytes kPanAxis = {0x0C, 0xFE, 0xBC, 0x02, 0x64, 0x00, 0xD2, 0x84};

class PtrTabTest : public test::TabTest<PtrTab> {
protected:
    // The piece number travels as the first payload byte. These tests use 0 for the control block,
    // 1 to 3 for the axes (piece n fills axes[n - 1]) and 4 for the status values.
    void ReceivePiece(uint8_t piece, const Bytes& bytes) {
        Receive(msg::kCameraPiece, With(piece, bytes));
    }
    // The order is lower, neutral, upper, gain, so expected lists read as {"-500", "100", "700",
    // "1.234"}. It differs from the name table in the Controls test, where the neutral label comes
    // after the upper one.
    QStringList AxisLabels(int axis) const {
        const PtrTab::AxisControls& c = tab->axes[axis];
        return {c.lower_label->text(), c.neutral_label->text(), c.upper_label->text(),
                c.gain_label->text()};
    }
};

TEST_F(PtrTabTest, Controls) {
    EXPECT_EQ(tab->objectName(), "PtrTab");
    EXPECT_EQ(tab->OpeningRequests(), (std::vector<ConfigPacket>{{28, 15, 55}}));
    EXPECT_EQ(tab->ComboBox12->itemText(7), "C12");
    EXPECT_EQ(tab->ComboBox14->itemText(4), "PTR_DIFF");
    EXPECT_EQ(tab->ComboBox15->itemText(3), "1/8");
    // Each row must keep the order of the objects array below, because the two are compared index
    // by index.
    const char* names[3][12] = {
        {"TrackBar7", "Button42", "Button43", "Button44", "Button45", "Button46", "CheckBox24",
         "Label49", "Label50", "Label68", "Label73", "Label51"},
        {"TrackBar8", "Button47", "Button48", "Button49", "Button50", "Button51", "CheckBox25",
         "Label74", "Label75", "Label77", "Label79", "Label76"},
        {"TrackBar9", "Button52", "Button53", "Button54", "Button55", "Button56", "CheckBox31",
         "Label80", "Label81", "Label83", "Label85", "Label82"}};
    for (int axis = 0; axis < 3; ++axis) {
        const PtrTab::AxisControls& c = tab->axes[axis];
        const QObject* objects[12] = {c.slider,      c.lower_stop,    c.upper_stop, c.neutral,
                                      c.deg45,       c.deg90,         c.invert,     c.lower_label,
                                      c.upper_label, c.neutral_label, c.gain_label, c.status_label};
        for (int i = 0; i < 12; ++i) EXPECT_EQ(objects[i]->objectName(), names[axis][i]);
        EXPECT_EQ(c.slider->minimum(), -1000);
        EXPECT_EQ(c.slider->maximum(), 1000);
        // "1.00000" is the text from before any refresh. A refresh writes a gain of 1000 as "1",
        // so other tests can tell from this label whether a refresh has run.
        EXPECT_EQ(AxisLabels(axis), QStringList({"-1000", "0", "1000", "1.00000"}));
        EXPECT_EQ(c.invert->text(), "Invert axis");
    }
}

// The first byte packs pan selector 1, tilt selector 7 shifted by three (0x38) and tilt inversion
// in bit 7 (0x80), which gives 0xB9. The last byte is mode 4 plus speed 2 shifted by four, 0x24.
// The gain 300 does not fit a byte and goes out as 300 - 256 = 44.
TEST_F(PtrTabTest, SaveControlsSendsTheControlBlock) {
    tab->ComboBox12->setCurrentIndex(1);
    tab->ComboBox13->setCurrentIndex(7);
    tab->CheckBox33->setChecked(true);
    tab->Edit1->setText("100");
    tab->Edit2->setText("300");  // low byte
    tab->ComboBox14->setCurrentIndex(4);
    tab->ComboBox15->setCurrentIndex(2);
    tab->Button57->click();
    EXPECT_EQ(port.Take(), Frames({{28, 10, 0xB9, 100, 44, 0x24}}));
    // The kept block holds the gain as it was sent, not the 300 that was typed.
    EXPECT_EQ(tab->Control().tilt_gain, 44);
}

// Edit1 stays valid throughout, so the refusal comes from Edit2 alone. Each click reports one
// error and leaves the port empty, even though the first gain could be read.
TEST_F(PtrTabTest, GainThatIsNoWholeNumberSendsNothing) {
    for (const char* gain : {"", "1.5", "abc"}) {
        tab->Edit1->setText("100");
        tab->Edit2->setText(gain);
        tab->Button57->click();
        EXPECT_TRUE(port.Take().empty()) << gain;
    }
    ASSERT_EQ(errors.size(), 3);
    EXPECT_EQ(errors[1], "'1.5' is not a valid integer value");
}

TEST_F(PtrTabTest, ResetAllCommand) {
    tab->Button58->click();
    EXPECT_EQ(port.Take(), Frames({{28, 15, 154}}));
}

// The cases run on one tab and build on each other, so their order matters: each expected block
// contains the changes of the cases before it. Both angle buttons see a distance of 450 from
// neutral 100, giving 450 * 100 / 45 = 1000 and 450 * 100 / 90 = 500. Moving the neutral to -20 at
// the end leaves the gain at 500.
TEST_F(PtrTabTest, AxisButtonsTakeTheSliderPosition) {
    ReceivePiece(2, {0x18, 0xFC, 0xE8, 0x03, 0x64, 0x00, 0xE8, 0x03});  // tilt, neutral 100
    port.Take();
    const PtrTab::AxisControls& tilt = tab->axes[1];
    struct Case {
        int position;
        QPushButton* PtrTab::AxisControls::*button;
        Bytes block;
        QStringList labels;
    } cases[] = {
        {550,
         &PtrTab::AxisControls::deg45,
         {0x18, 0xFC, 0xE8, 0x03, 0x64, 0x00, 0xE8, 0x03},
         {"-1000", "100", "1000", "1"}},
        {-350,
         &PtrTab::AxisControls::deg90,
         {0x18, 0xFC, 0xE8, 0x03, 0x64, 0x00, 0xF4, 0x01},
         {"-1000", "100", "1000", "0.5"}},
        {-800,
         &PtrTab::AxisControls::lower_stop,
         {0xE0, 0xFC, 0xE8, 0x03, 0x64, 0x00, 0xF4, 0x01},
         {"-800", "100", "1000", "0.5"}},
        {900,
         &PtrTab::AxisControls::upper_stop,
         {0xE0, 0xFC, 0x84, 0x03, 0x64, 0x00, 0xF4, 0x01},
         {"-800", "100", "900", "0.5"}},
        {-20,
         &PtrTab::AxisControls::neutral,
         {0xE0, 0xFC, 0x84, 0x03, 0xEC, 0xFF, 0xF4, 0x01},
         {"-800", "-20", "900", "0.5"}},
    };
    for (const Case& c : cases) {
        tilt.slider->setValue(c.position);
        // Drops anything the slider move itself may have sent, so that the next Take() holds just
        // the button's packet.
        port.Take();
        (tilt.*c.button)->click();
        EXPECT_EQ(port.Take(), Frames({With(28, With(12, c.block))})) << c.position;
        EXPECT_EQ(AxisLabels(1), c.labels) << c.position;
    }
    // The slider's marked range follows the two stops stored above.
    EXPECT_EQ(tilt.slider->selection_start(), -800);
    EXPECT_EQ(tilt.slider->selection_end(), 900);
}

// The gain word 1000 is 0x03E8 and travels low byte first, so inversion shows up in the last byte:
// 0x03 becomes 0x83.
TEST_F(PtrTabTest, InvertAxisSetsBit15OfTheGain) {
    ReceivePiece(1, {0x18, 0xFC, 0xE8, 0x03, 0x64, 0x00, 0xE8, 0x03});
    port.Take();
    tab->axes[0].invert->click();
    EXPECT_EQ(port.Take(), Frames({{28, 11, 0x18, 0xFC, 0xE8, 0x03, 0x64, 0x00, 0xE8, 0x83}}));
    // The slider stands at 0, which is 100 away from neutral 100: 100 * 100 / 45 is 222 after
    // truncation, or 0xDE. With bit 15 kept the word is 0x80DE.
    tab->axes[0].deg45->click();  // the gain changes, the inversion stays
    EXPECT_EQ(port.Take(), Frames({{28, 11, 0x18, 0xFC, 0xE8, 0x03, 0x64, 0x00, 0xDE, 0x80}}));
    tab->axes[0].invert->click();
    EXPECT_EQ(port.Take(), Frames({{28, 11, 0x18, 0xFC, 0xE8, 0x03, 0x64, 0x00, 0xDE, 0x00}}));
}

// Order matters here: the control piece comes first, while no axis block is kept, so the later
// axis piece is what changes the inversion box.
TEST_F(PtrTabTest, ReportedPiecesRefreshTheTabAndAChangedInversionIsSentBack) {
    ReceivePiece(0, {0xB9, 100, 44, 0x24});
    EXPECT_EQ(tab->ComboBox12->currentIndex(), 1);
    EXPECT_EQ(tab->ComboBox13->currentIndex(), 7);
    EXPECT_FALSE(tab->CheckBox32->isChecked());
    EXPECT_TRUE(tab->CheckBox33->isChecked());
    EXPECT_EQ(tab->Edit1->text(), "100");
    EXPECT_EQ(tab->Edit2->text(), "44");
    EXPECT_EQ(tab->ComboBox14->currentIndex(), 4);
    EXPECT_EQ(tab->ComboBox15->currentIndex(), 2);
    // A control piece refreshes the axis labels too, and an axis without a kept block shows zeros
    // instead of the starting texts.
    EXPECT_EQ(AxisLabels(0), QStringList({"0", "0", "0", "0"}));  // nothing kept yet
    EXPECT_TRUE(port.Take().empty());

    ReceivePiece(1, kPanAxis);
    EXPECT_EQ(AxisLabels(0), QStringList({"-500", "100", "700", "1.234"}));
    EXPECT_TRUE(tab->axes[0].invert->isChecked());
    EXPECT_EQ(tab->axes[0].slider->selection_start(), -500);
    EXPECT_EQ(tab->axes[0].slider->selection_end(), 700);
    // The box changed, so its unchanged block goes back once.
    EXPECT_EQ(port.Take(), Frames({With(28, With(11, kPanAxis))}));
    // The same piece again finds the box already checked, so nothing is sent. Without this the tab
    // and the board could go on answering each other.
    ReceivePiece(1, kPanAxis);
    EXPECT_TRUE(port.Take().empty());

    Bytes mode = {0xB9, 100, 44, 0x07};  // no such mode: nothing selected
    ReceivePiece(0, mode);
    EXPECT_EQ(tab->ComboBox14->currentIndex(), -1);
}

// Status words are big-endian, unlike the axis blocks. The first two are angles in tenths: 0x007D
// is 125, shown as "12.5", and 0xFFE2 is -30, shown as "-3.0". The other three are shown as plain
// signed numbers.
TEST_F(PtrTabTest, StatusPieceFillsTheStatusLabels) {
    ReceivePiece(4, {0x00, 0x7D, 0xFF, 0xE2, 0x01, 0x00, 0xFF, 0xFF, 0x80, 0x00});
    EXPECT_EQ(tab->Label92->text(), "12.5");
    EXPECT_EQ(tab->Label93->text(), "-3.0");
    EXPECT_EQ(tab->axes[0].status_label->text(), "256");
    EXPECT_EQ(tab->axes[1].status_label->text(), "-1");
    EXPECT_EQ(tab->axes[2].status_label->text(), "-32768");
    EXPECT_EQ(AxisLabels(0), QStringList({"-1000", "0", "1000", "1.00000"}));  // no refresh
    EXPECT_TRUE(port.Take().empty());
}

// A slider change is sent if a tick has passed since the last send, and sending uses the tick up.
// Further changes in the same tick send nothing, but their positions go along with the next
// packet.
TEST_F(PtrTabTest, SlidersSendAtMostOncePerTick) {
    LinkSupervisor supervisor(link);
    tab->axes[0].slider->setValue(10);  // no tick yet
    EXPECT_TRUE(port.Take().empty());
    Bytes expected;
    for (int tick = 1; tick <= 4; ++tick) {
        supervisor.TenthTick();
        for (int step = 1; step <= 5; ++step)
            tab->axes[tick % 3].slider->setValue(tick * 100 + step);
        // Serves just as a measure of length: two packets in one tick would make the sent bytes
        // longer than this.
        const Bytes one = Frames({{28, 30, 0, 0, 0, 0, 0, 0}});
        const Bytes sent = port.Take();
        ASSERT_EQ(sent.size(), one.size()) << tick;  // one packet per tick
        // It carries the first change of the tick.
        const uint16_t value = static_cast<uint16_t>(tick * 100 + 1);
        // Four bytes stand before the pan word, and each axis takes two. Tick 1 moves axis 1 to
        // 101 first, so its high byte is at 6 and its low byte, 0x65, at 7.
        const size_t at = 2 + 2 + 2 * static_cast<size_t>(tick % 3);
        EXPECT_EQ(sent[at], value >> 8) << tick;
        EXPECT_EQ(sent[at + 1], value & 0xFF) << tick;
        EXPECT_FALSE(link.flags.ConfigTickFlag);
    }
    supervisor.TenthTick();
    tab->axes[0].slider->setValue(-1000);
    tab->axes[2].slider->setValue(7);
    // The packet carries the positions of all three sliders. Tilt is 405 (0x0195) and roll 205
    // (0x00CD), the last steps of ticks 4 and 2, which were not sent at the time. The move to 7
    // comes after the tick is used up and is missing.
    EXPECT_EQ(port.Take(), Frames({{28, 30, 0xFC, 0x18, 0x01, 0x95, 0x00, 0xCD}}));
}

// Reads the board's setup, writes changes, wipes the kept copies and reads again, so the final
// values have to come from the board.
TEST_F(PtrTabTest, WrittenBlocksReadBackFromTheBoard) {
    SendConfigPacket(link.builder, tab->OpeningRequests()[0]);
    Exchange();
    // The board's defaults: pan on RC6, tilt on RC7, 100 %, head mode, full travel.
    EXPECT_EQ(tab->ComboBox12->currentIndex(), 1);
    EXPECT_EQ(tab->ComboBox13->currentIndex(), 2);
    EXPECT_EQ(tab->Edit1->text(), "100");
    EXPECT_EQ(tab->ComboBox14->currentIndex(), 1);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(AxisLabels(axis), QStringList({"-1000", "0", "1000", "1"}));

    tab->ComboBox13->setCurrentIndex(5);
    tab->Edit2->setText("75");
    tab->CheckBox32->setChecked(true);
    tab->Button57->click();
    const PtrTab::AxisControls& roll = tab->axes[2];
    roll.slider->setValue(-600);
    roll.lower_stop->click();
    roll.slider->setValue(50);
    roll.neutral->click();
    // The neutral has to be stored before the angle button is clicked: 500 - 50 = 450, and 450 *
    // 100 / 90 gives the gain of 500 expected below. With the old neutral of 0 it would be 555.
    roll.slider->setValue(500);
    roll.deg90->click();
    roll.invert->click();
    Exchange();
    const TPtrControl control = tab->Control();
    const TPtrAxis written = tab->Axis(2);
    EXPECT_EQ(written, (TPtrAxis{-600, 1000, 50, 500 | 0x8000}));

    // Zeros replace the kept roll axis and control block. Otherwise the comparisons below would
    // pass even if the board returned nothing.
    link.config.Store({BlockFamily::kCamera, 3}, Bytes(8, 0));
    link.config.Store({BlockFamily::kCamera, 0}, Bytes(4, 0));
    SendConfigPacket(link.builder, RequestCameraReport());
    Exchange();
    EXPECT_EQ(tab->Control(), control);
    EXPECT_EQ(tab->Axis(2), written);
    EXPECT_EQ(AxisLabels(2), QStringList({"-600", "50", "1000", "0.5"}));
    EXPECT_TRUE(roll.invert->isChecked());
    EXPECT_EQ(tab->ComboBox13->currentIndex(), 5);
    EXPECT_EQ(tab->Edit2->text(), "75");
    EXPECT_TRUE(tab->CheckBox32->isChecked());
}

}  // namespace
}  // namespace sky::console
