/*
 * Operates the console's real controls, found by object name, and compares the exact bytes that
 * reach the captured port. Dialogs are replaced by a recorder that answers as told and keeps the
 * texts. Some buttons send nothing themselves but clear version_ok in the link, so the tests set
 * that flag before a click and look at it afterwards. The board configuration group is also
 * checked against the block the link keeps, which Write, a received packet and a loaded file
 * share.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "base/board_codes.h"
#include "console/board_config_group.h"
#include "console_fixture.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

// Joins the encoded frames into one run of bytes, so a single comparison covers the number of
// packets, their order and their content. An empty list means that nothing may be sent.
Bytes Frames(std::initializer_list<std::pair<uint8_t, Bytes>> packets) {
    Bytes out;
    for (const auto& [type, payload] : packets) {
        Bytes f = EncodeFrame(type, std::span<const uint8_t>(payload));
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

class Commands : public ConsoleTest {
public:
    // The user picks item `index` of a selector.
    void Choose(const char* selector, int index) {
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so the signal is emitted by hand.
        auto* box = Find<QComboBox>(selector);
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    void Click(const char* button) { Find<QPushButton>(button)->click(); }
    void Trigger(const char* action) { Find<QAction>(action)->trigger(); }
};

// One control, the action on it and all the bytes it may send; the name appears in the message
// when a case fails.
struct CommandCase {
    const char* name;
    std::function<void(Commands&)> act;
    Bytes sent;
};

TEST_F(Commands, EveryControlSendsItsPacket) {
    const CommandCase cases[] = {
        {"IMUrate 10", [](Commands& t) { t.Choose("IMUrate", 4); }, Frames({{32, {0}}})},
        {"RCrate off", [](Commands& t) { t.Choose("RCrate", 0); }, Frames({{30, {20}}})},
        {"Servorate 1", [](Commands& t) { t.Choose("Servorate", 1); }, Frames({{31, {9}}})},
        {"NAVrate 2", [](Commands& t) { t.Choose("NAVrate", 2); }, Frames({{33, {4}}})},
        {"CRDrate 5", [](Commands& t) { t.Choose("CRDrate", 3); }, Frames({{34, {1}}})},
        {"VOLTrate off", [](Commands& t) { t.Choose("VOLTrate", 0); }, Frames({{36, {20}}})},
        {"VOLTrate 10", [](Commands& t) { t.Choose("VOLTrate", 4); }, Frames({{36, {0}}})},
        {"ARM", [](Commands& t) { t.Trigger("ARM1"); }, Frames({{3, {1}}})},
        {"DISARM",
         [](Commands& t) {
             // The timer handler is run by hand to let the window follow the armed state.
             // Afterwards the state is put back and the handler run again, so the later cases see
             // a disarmed board.
             t.link.telemetry.armed = 1;  // offered only while armed
             t.form.Timer1Timer();
             t.Trigger("DISARM1");
             t.link.telemetry.armed = 0;
             t.form.Timer1Timer();
         },
         Frames({{3, {0}}})},
        {"Manual", [](Commands& t) { t.Trigger("Manual1"); }, Frames({{10, {0}}})},
        {"Acro", [](Commands& t) { t.Trigger("Acro1"); }, Frames({{10, {1}}})},
        {"Stable", [](Commands& t) { t.Trigger("Stable1"); }, Frames({{10, {2}}})},
        {"Alt Hold", [](Commands& t) { t.Trigger("AltHold1"); }, Frames({{10, {3}}})},
        {"Pos Hold", [](Commands& t) { t.Trigger("PosHold1"); }, Frames({{10, {4}}})},
        {"Return", [](Commands& t) { t.Trigger("Return1"); }, Frames({{10, {5}}})},
        {"Auto", [](Commands& t) { t.Trigger("Auto1"); }, Frames({{10, {6}}})},
        {"HOM", [](Commands& t) { t.Click("Button14"); }, Frames({{27, {1}}})},
        {"zero", [](Commands& t) { t.Click("Button21"); }, Frames({{27, {78}}})},
        {"OSD OFF", [](Commands& t) { t.Click("Button5"); }, Frames({{27, {110, 255}}})},
        {"OSD 1", [](Commands& t) { t.Click("Button25"); }, Frames({{27, {110, 0}}})},
        {"OSD 2", [](Commands& t) { t.Click("Button26"); }, Frames({{27, {110, 1}}})},
        {"OSD 3", [](Commands& t) { t.Click("Button27"); }, Frames({{27, {110, 2}}})},
        {"LED sw", [](Commands& t) { t.Click("Button23"); }, Frames({{27, {111, 1}}})},
        {"OSD capture", [](Commands& t) { t.Click("BitBtn3"); }, Frames({{27, {95, 1}}})},
        {"ACC OK", [](Commands& t) { t.Click("Button2"); }, Frames({{20, {1}}})},
        {"Set model 3",
         [](Commands& t) {
             // Models are counted from 1 for the user and from 0 in the packet, so item 2 is model
             // 3.
             t.Find<QComboBox>("ComboBox2")->setCurrentIndex(2);
             t.Click("Button20");
         },
         Frames({{40, {2}}})},
        {"Read", [](Commands& t) { t.Click("Button4"); }, {}},
        {"compass Cancel", [](Commands& t) { t.Click("Button9"); }, Frames({{150, {0}}})},
        {"compass Save", [](Commands& t) { t.Click("Button10"); },
         Frames({{22, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}})},
        {"RESTORE DEFAULTS",
         [](Commands& t) {
             // The button is hidden until the box is ticked, and the box itself sends nothing.
             t.Find<QCheckBox>("CheckBox5")->click();
             t.Click("Button6");
         },
         Frames({{25, {0x52, 0x53, 0x54, 0x44}}})},
    };
    for (const CommandCase& c : cases) {
        // Drops anything left from the previous case, so each one is compared with its own bytes
        // only.
        port.Take();
        // Set again for every case, because Set, Read and RESTORE DEFAULTS clear it.
        link.flags.version_ok = true;
        c.act(*this);
        EXPECT_EQ(port.Take(), c.sent) << c.name;
    }
}

TEST_F(Commands, SetReadAndRestoreDefaultsAskForAFullReread) {
    for (const char* button : {"Button20", "Button4"}) {
        // Raised inside the loop, so that the second button has to clear it itself.
        link.flags.version_ok = true;
        Click(button);
        EXPECT_FALSE(link.flags.version_ok) << button;
    }
}

TEST_F(Commands, AccCancelSendsNothing) {
    // Makes the recorder answer the question with Cancel; the question must still have been asked
    // once.
    dialogs.answer_ok = false;
    Click("Button2");
    EXPECT_TRUE(port.bytes.empty());
    ASSERT_EQ(dialogs.confirmations.size(), 1u);
    // The recorder joins the title and the text with a bar.
    EXPECT_EQ(dialogs.confirmations[0],
              "Reset Board Level|Place your board ABSOLUTELY horizontal\n and press OK to RESET "
              "level");
}

TEST_F(Commands, RestoreDefaultsButtonFollowsTheBoxAndUsesTheStationsCode) {
    auto* box = Find<QCheckBox>("CheckBox5");
    auto* button = Find<QPushButton>("Button6");
    box->click();
    // isHidden reports the widget's own state even when the window is not on screen, where
    // isVisible would be false in both cases.
    EXPECT_FALSE(button->isHidden());
    box->click();
    EXPECT_TRUE(button->isHidden());
    EXPECT_TRUE(port.bytes.empty());

    // A code with four different bytes shows both that the setting is used and that it is sent
    // with the highest byte first: 1, 2, 3, 4.
    codes.restore_defaults = 0x01020304;
    box->click();
    link.flags.version_ok = true;
    button->click();
    EXPECT_EQ(port.Take(), Frames({{25, {1, 2, 3, 4}}}));
    // After sending, the box is cleared and the button hidden, so a second restore needs the box
    // to be ticked again.
    EXPECT_TRUE(button->isHidden());
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(link.flags.version_ok);
}

TEST_F(Commands, WriteSendsExactHundredths) {
    const char* edits[] = {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5"};
    const char* values[] = {"0.29", "0.57", "1.5", "0.01", "2"};
    for (int i = 0; i < 5; ++i) Find<QLineEdit>(edits[i])->setText(values[i]);
    Find<QCheckBox>("CheckBox2")->setChecked(true);
    Click("Button3");
    // Flags first, then the gains in hundredths in the order of the fields: 1.5 gives 150 and 2
    // gives 200.
    EXPECT_EQ(port.Take(), Frames({{24, {2, 29, 57, 150, 1, 200}}}));
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(Commands, WriteWithANonNumberSendsNothingAndSaysWhy) {
    // One bad field is enough to hold back the whole block, and the error quotes the text as
    // typed.
    Find<QLineEdit>("Edit3")->setText("fast");
    Click("Button3");
    EXPECT_TRUE(port.bytes.empty());
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0], "'fast' is not a valid floating point value");
}

TEST_F(Commands, TheGroupShowsAndFillsTheBlockTheLinkKeeps) {
    const BlockKey key{BlockFamily::kBoardConfig, 0};
    // Copies the kept bytes at the time of the call, so each check sees the block's current
    // content.
    const auto kept = [&] {
        const auto bytes = link.config.Get(key);
        return Bytes(bytes.begin(), bytes.end());
    };
    Receive(24, {0x08, 150, 29, 100, 1, 57});
    EXPECT_EQ(kept(), (Bytes{0x08, 150, 29, 100, 1, 57}));
    Find<QLineEdit>("Edit5")->setText("0.3");
    // Moves the controls into the link's block without sending. Only the last byte changes, from
    // 57 to 30, as the other fields still show what was received.
    EXPECT_TRUE(form.board_config->TakeControls());
    EXPECT_EQ(kept(), (Bytes{0x08, 150, 29, 100, 1, 30}));
    EXPECT_TRUE(port.bytes.empty());

    Find<QLineEdit>("Edit1")->setText("x");
    // A field that is not a number leaves the kept block as it was, so it never holds half of the
    // new values; Write below stops at the same field.
    EXPECT_FALSE(form.board_config->TakeControls());
    EXPECT_EQ(dialogs.errors.size(), 1u);
    Click("Button3");
    EXPECT_TRUE(port.bytes.empty());
    EXPECT_EQ(kept(), (Bytes{0x08, 150, 29, 100, 1, 30}));

    // An airframe file puts its block in the link; the group shows it.
    const Bytes loaded = {0x03, 2, 10, 20, 30, 40};
    // Writes straight into the link's block, which the controls don't notice until ShowBlock is
    // called.
    std::copy(loaded.begin(), loaded.end(), link.config.Edit(key).begin());
    form.board_config->ShowBlock();
    // The flags 0x03 tick this box, and the gain byte 2 replaces the bad text in the first field
    // with 0.02.
    EXPECT_TRUE(Find<QCheckBox>("CheckBox2")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("CheckBox3")->isChecked());
    EXPECT_EQ(Find<QLineEdit>("Edit1")->text(), "0.02");
    // Write builds the packet from the controls, so getting the loaded bytes back shows that
    // displaying them lost nothing.
    Click("Button3");
    EXPECT_EQ(port.Take(), Frames({{24, {0x03, 2, 10, 20, 30, 40}}}));
}

TEST_F(Commands, RateSettingsInPollOrder) {
    // The defaults are selector items and not codes: item 3 is sent as 1, item 2 as 4 and item 1
    // as 9.
    form.LoadSettings(settings);  // first start: defaults 3, 2, 2, 2, 2, 1
    form.SendRateSettings();
    EXPECT_EQ(port.Take(),
              Frames({{32, {1}}, {30, {4}}, {31, {4}}, {33, {4}}, {34, {4}}, {36, {9}}}));
}

}  // namespace
}  // namespace sky::console
