// The "OSD&Sound" tab: blocks 70, 80 and 90 between the controls and the
// link, the custom field lists, the calibration and one-shot commands, and a
// conversation with the simulated board.
#include "config/osd_sound_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "link/message_types.h"
#include "tests/config/tab_fixture.h"

namespace sky::console {
namespace {

using test::Bytes;
using test::Frames;

class OsdSoundTabTest : public test::TabTest<OsdSoundTab> {
protected:
    // Puts the block number in front of the content and delivers both as one config block message,
    // the way a report from the board reaches the tab.
    void ReceiveBlock(uint8_t id, const Bytes& q) {
        Bytes p = {id};
        p.insert(p.end(), q.begin(), q.end());
        Receive(msg::kConfigBlock, p);
    }
    QStringList Items(QComboBox* box) const {
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        return items;
    }
    // Joins the texts of both boxes of a field as "group/item". A box without a selection adds an
    // empty text, so tests of an unknown group look at the index instead.
    QString Custom(int field) const {
        return tab->group_boxes[field]->currentText() + "/" + tab->item_boxes[field]->currentText();
    }
};

TEST_F(OsdSoundTabTest, ControlsAndDefaults) {
    EXPECT_EQ(tab->objectName(), "OsdSoundTab");
    // One request per block that the tab shows: 70, 80 and 90, in this order.
    EXPECT_EQ(tab->OpeningRequests(), (std::vector<ConfigPacket>{{155, 70}, {155, 80}, {155, 90}}));
    EXPECT_EQ(tab->CheckBox26->text(), "AHI style: F16/SU25");
    EXPECT_EQ(tab->CheckBox20->text(), "invert SYN_IN");
    // The two boxes of the whole-display byte start without a selection, so a write before any
    // choice or report would send their empty-selection bits.
    EXPECT_EQ(tab->ComboBox6->currentIndex(), -1);
    EXPECT_EQ(tab->ComboBox7->currentIndex(), -1);
    EXPECT_EQ(tab->ComboBox7->itemText(13), "S18");
    // The name is built from the field number counted from 1, then 1 for the group box or 2 for
    // the item box: field 2 has cusbox31 and field 1 has cusbox22 for its items.
    EXPECT_EQ(tab->group_boxes[2]->objectName(), "cusbox31");
    EXPECT_EQ(tab->item_boxes[1]->objectName(), "cusbox22");
    EXPECT_FALSE(tab->CheckBox8->isChecked());
    EXPECT_TRUE(tab->CheckBox17->isChecked());
    EXPECT_EQ(tab->TrackBar3->value(), 0);
    EXPECT_EQ(tab->TrackBar4->value(), 4);
    EXPECT_FALSE(tab->TrackBar4->isEnabled());
    EXPECT_EQ(tab->TrackBar5->maximum(), 3);
    EXPECT_EQ(tab->Edit6->text(), "12.0");
    EXPECT_EQ(tab->Edit7->text(), "12.0");
    EXPECT_EQ(tab->Edit8->text(), "20.0");
    EXPECT_EQ(tab->Button4->toolTip(), "Enter the actual measured value and press Set");
    EXPECT_EQ(tab->Edit8->toolTip(), "Enter the actual measured value and press Set");
    EXPECT_EQ(tab->Button8->toolTip(), "Set the current readings to zero");
    EXPECT_EQ(tab->Button25->toolTip(), "Toggle current display on/off");
    EXPECT_EQ(tab->Button20->toolTip(), "Set the range of the current sensor");
    EXPECT_EQ(tab->ComboBox8->currentIndex(), -1);
}

// Field 0 is first moved away from its start state, so the check proves that WindowShown resets a
// used field and does not merely find an untouched one.
TEST_F(OsdSoundTabTest, ShowingTheWindowPutsEveryCustomFieldOff) {
    tab->group_boxes[0]->setCurrentIndex(3);
    // The group has to be followed by CustomGroupChange before an item is chosen, because the item
    // index refers to the list of the new group.
    tab->CustomGroupChange(0);
    tab->item_boxes[0]->setCurrentIndex(4);
    tab->WindowShown();
    for (int field = 0; field < 3; ++field) {
        EXPECT_EQ(Items(tab->group_boxes[field]),
                  QStringList({"=off=", "Climb", "Flight", "Sens", "Nav"}));
        EXPECT_EQ(Custom(field), "=off=/=off=");
    }
}

// The item is kept by its index, not by its text, under the rule of KeptOsdItem. Index 10 of Sens
// does not exist among the six Climb items and falls to 0, while index 2 fits the seven Nav items
// and stays, now with another meaning.
TEST_F(OsdSoundTabTest, ChangingAGroupKeepsTheItemWhenTheNewListHasIt) {
    tab->WindowShown();
    QComboBox* group = tab->group_boxes[1];
    QComboBox* item = tab->item_boxes[1];
    group->setCurrentIndex(3);  // Sens
    tab->CustomGroupChange(1);
    EXPECT_EQ(item->count(), 15);
    item->setCurrentIndex(10);
    group->setCurrentIndex(1);  // Climb: six items
    tab->CustomGroupChange(1);
    EXPECT_EQ(Custom(1), "Climb/Cost: W/m/s");
    item->setCurrentIndex(2);
    group->setCurrentIndex(4);  // Nav keeps item 2
    tab->CustomGroupChange(1);
    EXPECT_EQ(Custom(1), "Nav/Yaw: deg");
}

// The first write covers each part of the block: two items give 0x82, CheckBox22 adds 0x01 to the
// 0x20 of the unchecked CheckBox20, and ON with C9 gives 3 + (4 << 2) + 0x80 = 0x93. Nav with item
// 6 is 0x86 in the last byte.
TEST_F(OsdSoundTabTest, WriteSendsTheControlsAsBlock70) {
    tab->WindowShown();
    tab->CheckBox13->setChecked(true);
    tab->CheckBox7->setChecked(true);
    tab->CheckBox22->setChecked(true);
    tab->ComboBox6->setCurrentIndex(0);  // ON
    tab->ComboBox7->setCurrentIndex(4);  // C9
    tab->group_boxes[2]->setCurrentIndex(4);
    tab->CustomGroupChange(2);
    tab->item_boxes[2]->setCurrentIndex(6);  // Wind hdg: deg
    tab->Button18->click();
    EXPECT_EQ(port.Take(), Frames({{27, 70, 0x82, 0x21, 0x93, 0x00, 0x00, 0x86}}));

    tab->ComboBox6->setCurrentIndex(3);  // OFF
    tab->ComboBox7->setCurrentIndex(0);  // RC5
    tab->CheckBox26->setChecked(true);
    // Checking this box removes 0x20 from the second byte, so it drops from 0x21 to 0x01. OFF, RC5
    // and the checked style turn the third byte into zero.
    tab->CheckBox20->setChecked(true);
    tab->Button18->click();
    EXPECT_EQ(port.Take(), Frames({{27, 70, 0x82, 0x01, 0x00, 0x00, 0x00, 0x86}}));
    // The read button sends just a request; the controls change when the answer arrives.
    tab->Button19->click();
    EXPECT_EQ(port.Take(), Frames({{155, 70}}));
}

TEST_F(OsdSoundTabTest, ReportedBlock70FillsTheControls) {
    tab->WindowShown();
    // 0x51 has 1 in its low bits, so the mode is 3 - 1 = 2, "swOFF". The channel bits hold 4,
    // "C9", and the clear bit 7 checks the F16 style. The zero second byte still checks
    // CheckBox20, whose bit is inverted.
    ReceiveBlock(70, {0xFE, 0x00, 0x51, 0x86, 0x6E, 0xE0});
    for (QCheckBox* box :
         {tab->CheckBox13, tab->CheckBox9, tab->CheckBox10, tab->CheckBox14, tab->CheckBox11,
          tab->CheckBox12, tab->CheckBox7, tab->CheckBox20, tab->CheckBox26}) {
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    }
    for (QCheckBox* box : {tab->CheckBox22, tab->CheckBox16, tab->CheckBox15, tab->CheckBox19,
                           tab->CheckBox6, tab->CheckBox21, tab->CheckBox23}) {
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    }
    EXPECT_EQ(tab->ComboBox6->currentText(), "swOFF");
    EXPECT_EQ(tab->ComboBox7->currentText(), "C9");
    EXPECT_EQ(Custom(0), "Nav/Wind hdg: deg");
    EXPECT_EQ(Custom(1), "Sens/bias mz");
    EXPECT_EQ(tab->group_boxes[2]->currentIndex(), -1);  // group 7 does not exist
    // The unknown group leaves the item box with the fallback list, so it has a valid selection
    // even though the group box has none.
    EXPECT_EQ(Items(tab->item_boxes[2]), QStringList({"=off="}));
    EXPECT_EQ(tab->item_boxes[2]->currentIndex(), 0);
    // Empties the port first, so that the next comparison sees the write alone.
    port.Take();
    tab->Button18->click();  // what arrived goes back, without bit 6 of the whole-OSD byte
    // The last byte survives although the group box is empty: -1 cut to three bits is 7 again, and
    // with item 0 that makes 0xE0.
    EXPECT_EQ(port.Take(), Frames({{27, 70, 0xFE, 0x00, 0x11, 0x86, 0x6E, 0xE0}}));
}

TEST_F(OsdSoundTabTest, VariometerAndMixer) {
    tab->CheckBox8->setChecked(true);
    tab->TrackBar3->setValue(2);
    tab->CheckBox18->setChecked(true);
    // CheckBox17 is not touched but starts checked, which is why the second byte is 0x03 and not
    // 0x01.
    tab->Button22->click();
    tab->TrackBar5->setValue(3);
    tab->TrackBar6->setValue(2);
    tab->Button23->click();
    EXPECT_EQ(port.Take(), Frames({{27, 80, 0x90, 0x03}, {27, 90, 0x0B}}));

    ReceiveBlock(80, {0x38, 0x00});  // range 7 is beyond the slider
    EXPECT_FALSE(tab->CheckBox8->isChecked());
    // The slider ends at 4, so a reported 7 is shown as 4, and a later write would send the 4.
    EXPECT_EQ(tab->TrackBar3->value(), 4);
    EXPECT_FALSE(tab->CheckBox18->isChecked());
    EXPECT_FALSE(tab->CheckBox17->isChecked());
    // 0x06 is 2 in the low two bits and 1 in the next two.
    ReceiveBlock(90, {0x06});
    EXPECT_EQ(tab->TrackBar5->value(), 2);
    EXPECT_EQ(tab->TrackBar6->value(), 1);
    // Filling the controls from a report must not send anything back; otherwise each answer from
    // the board would cause a write.
    EXPECT_TRUE(port.Take().empty());
}

TEST_F(OsdSoundTabTest, CalibrationSendsTheMeasuredFloat) {
    tab->Edit6->setText("12.6");
    tab->Button4->click();
    tab->Button5->click();  // the default 12.0
    tab->Button6->click();  // the default 20.0
    EXPECT_EQ(port.Take(), Frames({{27, 6, 21, 0x9A, 0x99, 0x49, 0x41},
                                   {27, 6, 22, 0x00, 0x00, 0x40, 0x41},
                                   {27, 6, 23, 0x00, 0x00, 0xA0, 0x41}}));
    // A comma is not taken as a decimal point. The click sends no packet and reports one error
    // that quotes the text as typed.
    tab->Edit7->setText("12,6");
    tab->Button5->click();
    EXPECT_TRUE(port.Take().empty());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], "'12,6' is not a valid floating point value");
}

TEST_F(OsdSoundTabTest, OneShotCommands) {
    // The range command needs a selected item, and the empty box makes the click do nothing.
    tab->Button20->click();  // no range selected: nothing
    EXPECT_TRUE(port.Take().empty());
    tab->ComboBox8->setCurrentIndex(4);
    // The clicks follow the order of the expected frames. Button20 comes first and is the only one
    // here whose packet carries a control's value, the index 4; the rest send fixed bytes.
    for (QPushButton* b :
         {tab->Button20, tab->Button8, tab->Button25, tab->Button7, tab->Button34, tab->Button35,
          tab->Button26, tab->Button27, tab->Button31, tab->Button32}) {
        b->click();
    }
    EXPECT_EQ(port.Take(), Frames({{27, 6, 26, 4},
                                   {27, 6, 5},
                                   {27, 6, 12},
                                   {27, 6, 25},
                                   {27, 106},
                                   {27, 107},
                                   {27, 75},
                                   {27, 76},
                                   {27, 103},
                                   {27, 104}}));
}

// Runs the full circle with the simulated board: read its defaults, change and write all three
// blocks, disturb the controls, then read again and compare.
TEST_F(OsdSoundTabTest, WrittenBlocksReadBackFromTheBoard) {
    tab->WindowShown();
    for (const ConfigPacket& p : tab->OpeningRequests()) {
        SendConfigPacket(link.builder, p);
        // Each request is answered before the next one is sent, so the controls are filled block
        // by block.
        Exchange();
    }
    // The board's defaults.
    EXPECT_TRUE(tab->CheckBox13->isChecked());
    EXPECT_TRUE(tab->CheckBox6->isChecked());
    EXPECT_FALSE(tab->CheckBox20->isChecked());
    EXPECT_EQ(tab->ComboBox6->currentText(), "ON");
    // The board's 0x45 is group 2 with item 5; its zero bytes leave the other fields at "=off=".
    EXPECT_EQ(Custom(0), "Flight/Power: W");
    EXPECT_EQ(Custom(1), "=off=/=off=");
    EXPECT_TRUE(tab->CheckBox8->isChecked());
    EXPECT_EQ(tab->TrackBar3->value(), 2);
    EXPECT_EQ(tab->TrackBar5->value(), 3);
    EXPECT_EQ(tab->TrackBar6->value(), 2);

    tab->CheckBox13->setChecked(false);
    tab->CheckBox21->setChecked(true);
    // 13 is the last channel, and further down 14 is the last Sens item and 4 the end of the range
    // slider, so the highest values of these fields make the trip too.
    tab->ComboBox7->setCurrentIndex(13);
    tab->group_boxes[1]->setCurrentIndex(3);
    tab->CustomGroupChange(1);
    tab->item_boxes[1]->setCurrentIndex(14);
    tab->CheckBox8->setChecked(false);
    tab->TrackBar3->setValue(4);
    tab->CheckBox18->setChecked(true);
    tab->TrackBar5->setValue(0);
    tab->TrackBar6->setValue(1);
    // The expected values are taken from the controls before anything is written, because the
    // steps below change the controls on purpose.
    const TOsdConfig osd = tab->OsdConfig();
    const TVarioConfig vario = tab->VarioConfig();
    const TSoundMixer mixer = tab->SoundMixer();
    tab->Button18->click();
    tab->Button22->click();
    tab->Button23->click();
    Exchange();

    tab->WindowShown();  // the custom fields go back to "=off=" until the board answers
    // Moves some controls away from the written values. Without this the final comparison would
    // pass for them even if the board had stored or returned nothing.
    tab->CheckBox21->setChecked(false);
    tab->TrackBar3->setValue(0);
    tab->TrackBar6->setValue(3);
    for (const ConfigPacket& p : tab->OpeningRequests()) {
        SendConfigPacket(link.builder, p);
        Exchange();
    }
    EXPECT_EQ(tab->OsdConfig(), osd);
    EXPECT_EQ(tab->VarioConfig(), vario);
    EXPECT_EQ(tab->SoundMixer(), mixer);
    // Checks the shown text as well, since the item list has to be refilled for group 3 before
    // index 14 can be selected.
    EXPECT_EQ(Custom(1), "Sens/bias mz");
}

}  // namespace
}  // namespace sky::console
