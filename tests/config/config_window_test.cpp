// The "Autopilot Config" window and its "General" tab: the tabs, the
// controls with their names, captions and hints, the opening sequence and
// its event draining, what the tab sends and what it shows of the board's
// blocks.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "config/general_tab.h"
#include "config/tform3.h"
#include "link/capture_port.h"
#include "link/message_types.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

// The 21 bytes of block 2. Among them, 0xF4 and 0xFD are signed adjustments, -12 and -3, and the
// pair 0x08, 0x98 is the battery capacity with its high byte first: 8 * 256 + 152 = 2200.
const Bytes kGeneral = {54, 150, 0,  0,  0x81, 1,    0,    0xF4, 7,  0xFD, 100,
                        1,  0,   90, 30, 90,   0x08, 0x98, 45,   30, 30};

// Message 27 of block 2 with the given block bytes.
Bytes GeneralReport(const Bytes& q) {
    // The block number leads, so a byte sits one place further on here than in the block, and two
    // places further on in a sent body, where the type 27 comes first as well. Safe altitude, for
    // example, is at 10 in the block, 11 here and 12 in a sent body.
    Bytes p = {2};
    p.insert(p.end(), q.begin(), q.end());
    return p;
}

// Forwards blocks to the window like the station does, and can run a test's hook first, while the
// link is still inside its receive path.
struct ToWindow : LinkEvents {
    TForm3* window = nullptr;
    std::function<void()> inside_block;
    void OnConfigBlock(uint8_t id, Payload q) override {
        if (inside_block) inside_block();
        window->OnConfigBlock(id, q);
    }
    void OnCameraPiece(uint8_t piece, Payload bytes) override {
        window->OnCameraPiece(piece, bytes);
    }
};

// Frames the station sent, split back into their bodies (type and payload).
std::vector<Bytes> Bodies(const Bytes& stream) {
    std::vector<Bytes> bodies;
    // A frame is a start byte, a length, the body and a check byte, and the length covers the last
    // two. For the body {155, 2} the length is 3: two bytes are copied from i + 2, and the next
    // frame starts at i + 5. The stream must hold whole frames.
    for (size_t i = 0; i + 2 < stream.size();) {
        const size_t length = stream[i + 1];  // body and check byte
        bodies.emplace_back(stream.begin() + static_cast<long>(i) + 2,
                            stream.begin() + static_cast<long>(i + 1 + length));
        i += 2 + length;
    }
    return bodies;
}

// No board answers here: the port records what the station sends, and a test feeds replies by
// hand. The dialogs for confirming and for file paths are left unset, so these tests look at the
// save and load buttons without clicking them.
class ConfigWindowTest : public ::testing::Test {
protected:
    ConfigWindowTest() {
        link.builder.SetPort(&port);
        link.flags.connected = true;
        TConfigDialogs dialogs;
        dialogs.show_error = [this](const QString& text) { errors << text; };
        dialogs.show_message = [this](const QString& text) { messages << text; };
        window = std::make_unique<TForm3>(link, dialogs);
        events.window = window.get();
        link.SetEvents(&events);
        tab = window->general;
    }
    // The window and the event object are destroyed before the link, so they are detached from it
    // first.
    ~ConfigWindowTest() override { link.SetEvents(nullptr); }

    // The payload is encoded as a frame, so it passes the link's framing and reaches the tab the
    // way a board's message would.
    void Receive(uint8_t type, const Bytes& payload) { link.Feed(EncodeFrame(type, payload)); }
    // Taking the bytes also empties the port, so each call returns what was sent since the one
    // before.
    std::vector<Bytes> Sent() { return Bodies(port.Take()); }

    CapturePort port;
    TLink link;
    ToWindow events;
    std::unique_ptr<TForm3> window;
    GeneralTab* tab = nullptr;
    QStringList errors, messages;
};

TEST_F(ConfigWindowTest, SevenTabsInOrder) {
    EXPECT_EQ(window->objectName(), "TForm3");
    EXPECT_EQ(window->windowTitle(), "Autopilot Config");
    // Qt reads a single ampersand as a shortcut mark; the doubled one shows as "&".
    const QStringList captions = {
        "General", "OSD&&Sound", "Antenna Tracker", "Custom Airframe", "ATOL", "Packages", "PTR"};
    ASSERT_EQ(window->PageControl1->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i) {
        EXPECT_EQ(window->PageControl1->tabText(i), captions[i]);
    }
    EXPECT_EQ(window->PageControl1->widget(0), tab);
    // The window starts on "Packages", although "General" is the first tab.
    EXPECT_EQ(window->PageControl1->currentWidget()->objectName(), "PackagesTab");
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(window->SaveConfigButton->text(), QString::fromUtf8("Save configuration…"));
    EXPECT_EQ(window->LoadConfigButton->text(), QString::fromUtf8("Load configuration…"));
}

TEST_F(ConfigWindowTest, GeneralControlsAreNamedCaptionedAndHinted) {
    struct Control {
        const char* name;
        const char* caption;  // button or check box text; nullptr for others
        const char* hint;
    };
    const Control controls[] = {
        {"Button1", "Read", ""},
        {"Button2", "Write", ""},
        {"Button3", "Neutral", ""},
        {"Button29", "THR MIN", "Set current throttle as MIN"},
        {"Button30", "THR MAX", "Set current throttle as MAX"},
        {"Button28", "Raw display", ""},
        {"Button33", "ZERO", ""},
        {"Button59", "Set Min", ""},
        {"Button60", "Set Max", ""},
        {"rc_lost_t", "Lost control (RC && GCS)", ""},
        {"rc_jit_t", "Jittery RC", ""},
        {"bat_low_t", "Battery Low", ""},
        {"bat_crit_t", "Battery Critical", ""},
        {"mis_int_t", "Interrupt mission", ""},
        {"CheckBox1", "Interrupt mission", ""},
        {"autoland_t", "Perform auto-land", ""},
        {"CheckBox28", "Stop MAG auto-adjust", ""},
        {"ComboBox10", nullptr,
         "Select the estimated vibration level of your aircraft. Small - for well balanced "
         "multirotor. Extreme for the gasoline engine."},
    };
    // The controls are looked up by object name, so a renamed control fails here even if the
    // member still exists. The combo box is no button, so its null caption is not compared.
    for (const Control& c : controls) {
        auto* w = tab->findChild<QWidget*>(c.name);
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->toolTip(), c.hint) << c.name;
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(button->text(), c.caption);
        }
    }
    // Captions beside the edit boxes and combo boxes.
    QStringList labels;
    // The labels are searched by text alone; where they stand beside their fields is not checked.
    for (auto* label : tab->findChildren<QLabel*>()) labels << label->text();
    for (const char* caption :
         {"Target Speed (kph)", "Circle radius (m)", "SAFE Alt (50-200m)", "THR max percent",
          "Airspeed min, kph", "Airspeed max, kph", "Battery Capacity (mAh)", "Roll", "Pitch up",
          "Pitch down", "Flight mode ch", "Current fl.mode", "All my TX sticks are"}) {
        EXPECT_TRUE(labels.contains(caption)) << caption;
    }
    for (const char* name : {"spd_t", "circle_t", "safealt_t", "thrmax_t", "aspd_min", "aspd_max",
                             "Edit5", "Edit16", "Edit17", "Edit18"}) {
        EXPECT_NE(tab->findChild<QLineEdit*>(name), nullptr) << name;
    }
    // The order matters, since the index is what turns into the byte on the wire. Receiver 1 is
    // "PPM", while the channel list starts at byte 4, so index 0 is "RC5" and index 13 is byte 17,
    // "S18".
    const std::pair<QComboBox*, QStringList> combos[] = {
        {tab->ComboBox1, {"PWM", "PPM", "iPPM", "S.Bus"}},
        {tab->ComboBox9, {"off", "3G", "5G", "8G"}},
        {tab->ComboBox10, {"Small", "Medium", "Hard", "Extreme"}},
        {tab->ComboBox11, {"Disabled", "MPXV7002DP", "MPX5010"}},
        {tab->ComboBox3,
         {"RC5", "RC6", "RC7", "RC8", "C9", "C10", "C11", "C12", "C13", "C14", "C15", "C16", "S17",
          "S18"}},
        {tab->ComboBox2,
         {"Manual", "Acro", "Stable", "A.Hold", "P.Hold", "Return", "Auto", "-----", "FailSafe"}},
    };
    for (const auto& [combo, items] : combos) {
        QStringList got;
        for (int i = 0; i < combo->count(); ++i) got << combo->itemText(i);
        EXPECT_EQ(got, items) << combo->objectName().toStdString();
        // Nothing is selected until the board has reported, so an unread tab does not pass for
        // real settings.
        EXPECT_EQ(combo->currentIndex(), -1) << combo->objectName().toStdString();
    }
    for (QSpinBox* updown : {tab->UpDown1, tab->UpDown2, tab->UpDown3}) {
        EXPECT_EQ(updown->minimum(), -50);
        EXPECT_EQ(updown->maximum(), 50);
    }
}

TEST_F(ConfigWindowTest, GeneralStartsEmptyWithTheBatteryConditionsDisabled) {
    EXPECT_EQ(tab->spd_t->text(), "");
    EXPECT_EQ(tab->safealt_t->text(), "");
    EXPECT_EQ(tab->Edit5->text(), "0");
    EXPECT_EQ(tab->Label35->text(), "0.0");
    EXPECT_EQ(tab->Label38->text(), "0.0");
    EXPECT_EQ(tab->fm_sel->text(), "0");
    // These three conditions are shown but cannot be changed by the user.
    for (QCheckBox* fixed : {tab->bat_low_t, tab->bat_crit_t, tab->CheckBox1}) {
        EXPECT_FALSE(fixed->isEnabled()) << fixed->objectName().toStdString();
    }
    EXPECT_TRUE(tab->mis_int_t->isEnabled());
}

// The opening sends every tab's requests in the window's order and lets the
// replies that have arrived in between them.
TEST_F(ConfigWindowTest, OpeningSendsTheTabsRequestsLettingRepliesInBetween) {
    // The expected list is built from the tabs' own requests. Their order here is that of the
    // opening, which differs from the order in which the tabs are shown.
    std::vector<Bytes> expected;
    for (ConfigTab* t : std::initializer_list<ConfigTab*>{
             window->osd_sound, window->airframe, window->general, window->tracker, window->atol,
             window->packages, window->ptr}) {
        for (const ConfigPacket& p : t->OpeningRequests()) expected.push_back(p);
    }
    EXPECT_EQ(tab->OpeningRequests(), (std::vector<ConfigPacket>{{155, 2}, {155, 3}}));

    // A board that answers each request from the event loop, as a port does;
    // each request records whether the previous reply was already shown.
    struct AnsweringPort : PortWriter {
        std::function<void(const Bytes&)> on_request;
        bool IsOpen() const override { return true; }
        void Write(std::span<const uint8_t> frame) override {
            // Takes the first frame of the write, so it relies on the builder writing one frame at
            // a time.
            on_request(Bodies(Bytes(frame.begin(), frame.end())).at(0));
        }
    } board;
    std::vector<Bytes> requests;
    QStringList speed_when_sent;
    // The speed field is noted before the reply is queued, so the entry shows what earlier replies
    // had filled in by the time of this request.
    board.on_request = [&](const Bytes& request) {
        requests.push_back(request);
        speed_when_sent << tab->spd_t->text();
        if (request == Bytes{155, 2}) {
            // The reply waits in the event loop instead of being fed from inside the write. It can
            // reach the tab during the opening only if the window lets events run between its
            // requests.
            QTimer::singleShot(0, [this] { Receive(27, GeneralReport(kGeneral)); });
        }
    };
    link.builder.SetPort(&board);
    window->Open();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(requests, expected);
    // [155, 3] left after the reply to [155, 2] had filled the tab.
    const auto general = std::find(requests.begin(), requests.end(), Bytes{155, 2});
    ASSERT_NE(general, requests.end());
    // The speed is still empty when {155, 2} leaves and reads "54" when {155, 3} leaves.
    EXPECT_EQ(speed_when_sent.mid(general - requests.begin(), 2), (QStringList{"", "54"}));
    // The answering port is local to this test, so the builder is given back the fixture's port
    // before it goes out of scope.
    link.builder.SetPort(&port);
}

// Letting events in from inside the receive path would feed the next chunk
// into the middle of the one being framed; the window's drain refuses.
TEST_F(ConfigWindowTest, NoDrainInsideTheReceivePath) {
    bool ran = false;
    std::vector<bool> ran_inside;
    // Runs while the link is delivering the block. It drains, then notes whether the timer queued
    // below had its turn.
    events.inside_block = [&] {
        window->DrainEvents();
        ran_inside.push_back(ran);
    };
    QTimer::singleShot(0, [&] { ran = true; });
    Receive(27, {3, 4});
    // One block came in, so there is one entry, and it shows that the timer was still waiting. The
    // drain after it proves that the event was pending all along and not lost.
    EXPECT_EQ(ran_inside, std::vector<bool>{false});
    window->DrainEvents();  // outside: the pending event runs
    EXPECT_TRUE(ran);
}

TEST_F(ConfigWindowTest, ReceivedBlocksFillTheGeneralTab) {
    Bytes p = GeneralReport(kGeneral);
    // The top bit is the check box and the low bits are the list index: 0x83 is 0x80 plus 3.
    p[12] = 0x83;  // vibration "Extreme", "Stop MAG auto-adjust"
    Receive(27, p);
    EXPECT_EQ(tab->spd_t->text(), "54");
    EXPECT_EQ(tab->circle_t->text(), "150");
    EXPECT_TRUE(tab->rc_lost_t->isChecked());
    EXPECT_FALSE(tab->rc_jit_t->isChecked());
    EXPECT_TRUE(tab->autoland_t->isChecked());
    EXPECT_EQ(tab->ComboBox1->currentText(), "PPM");
    EXPECT_EQ(tab->ComboBox9->currentText(), "off");
    // The byte 0xF4 is read as signed, 244 - 256 = -12, and the label shows it in tenths. The
    // third adjustment, 0xFD, appears undivided as -3.
    EXPECT_EQ(tab->UpDown1->value(), -12);
    EXPECT_EQ(tab->Label35->text(), "-1.2");
    EXPECT_EQ(tab->Label38->text(), "0.7");
    EXPECT_EQ(tab->Label39->text(), "-3");
    EXPECT_EQ(tab->safealt_t->text(), "100");
    EXPECT_EQ(tab->ComboBox10->currentText(), "Extreme");
    EXPECT_TRUE(tab->CheckBox28->isChecked());
    EXPECT_EQ(tab->ComboBox11->currentText(), "Disabled");
    EXPECT_EQ(tab->thrmax_t->text(), "90");
    EXPECT_EQ(tab->aspd_min->text(), "30");
    EXPECT_EQ(tab->aspd_max->text(), "90");
    EXPECT_EQ(tab->Edit5->text(), "2200");
    EXPECT_EQ(tab->Edit16->text(), "45");

    // Adjustments outside -50..50 stop at the end of the range; 0 shows "0".
    p[8] = 100;
    // Zero and whole results lose their decimals: the limited 50 shows as "5", not "5.0".
    p[9] = 0;
    p[6] = 9;  // no such receiver: no selection
    Receive(27, p);
    EXPECT_EQ(tab->UpDown1->value(), 50);
    EXPECT_EQ(tab->Label35->text(), "5");
    EXPECT_EQ(tab->Label38->text(), "0");
    EXPECT_EQ(tab->ComboBox1->currentIndex(), -1);

    Receive(27, {3, 4});
    EXPECT_EQ(tab->ComboBox3->currentText(), "RC5");
    Receive(27, {3, 17});
    EXPECT_EQ(tab->ComboBox3->currentText(), "S18");
    // Position 2 with mode 6, the seventh entry of the list.
    Receive(27, {4, 2, 6});
    EXPECT_EQ(tab->fm_sel->text(), "2");
    EXPECT_EQ(tab->ComboBox2->currentText(), "Auto");
    // Filling the controls from code must not set off their commands, or every report would be
    // written back to the board.
    EXPECT_TRUE(Sent().empty());  // a received block sends nothing back
}

TEST_F(ConfigWindowTest, UnknownAndShortBlocksChangeNothing) {
    Receive(27, {3, 5});
    const QString channel = tab->ComboBox3->currentText();
    Bytes short_general = {2};
    // Holds 20 of the 21 bytes. The block has to be refused as a whole: the speed is its first
    // byte and is present, yet the field stays empty.
    short_general.insert(short_general.end(), kGeneral.begin(), kGeneral.end() - 1);
    Receive(27, short_general);
    // Neither this block number nor the camera piece below belongs to a field of the tab.
    Receive(27, {5, 1, 2, 3});
    Receive(28, {7, 1, 2, 3, 4, 5, 6, 7, 8});
    Receive(27, {4, 2});  // block 4 needs two bytes
    EXPECT_EQ(tab->spd_t->text(), "");
    EXPECT_EQ(tab->ComboBox3->currentText(), channel);
    EXPECT_EQ(tab->fm_sel->text(), "0");
}

TEST_F(ConfigWindowTest, WriteSendsWhatWasReceived) {
    Bytes p = GeneralReport(kGeneral);
    Receive(27, p);
    // Every byte has to survive the way through the controls and back, including the signed
    // adjustments and the two-byte capacity.
    tab->Button2->click();
    Bytes want = {27};
    want.insert(want.end(), p.begin(), p.end());
    EXPECT_EQ(Sent(), (std::vector<Bytes>{want}));
}

TEST_F(ConfigWindowTest, WriteAppliesTheClampsOfTheTab) {
    struct Case {
        QLineEdit* GeneralTab::*edit;
        const char* text;
        size_t offset;  // in the packet
        uint8_t byte;
    };
    // Values out of range do not always go to the nearer end: a safe altitude of 250 becomes 50,
    // and a throttle maximum of -1 becomes 100 while 30 becomes 50. The speed has no limit and
    // keeps its low byte: 300 - 256 = 44.
    const Case cases[] = {
        {&GeneralTab::safealt_t, "250", 12, 50},  {&GeneralTab::safealt_t, "-5", 12, 50},
        {&GeneralTab::safealt_t, "200", 12, 200}, {&GeneralTab::thrmax_t, "-1", 15, 100},
        {&GeneralTab::thrmax_t, "30", 15, 50},    {&GeneralTab::Edit16, "-3", 20, 5},
        {&GeneralTab::Edit18, "90", 22, 80},      {&GeneralTab::Edit5, "2200", 18, 0x08},
        {&GeneralTab::Edit5, "2200", 19, 0x98},   {&GeneralTab::spd_t, "300", 2, 44},
    };
    for (const Case& c : cases) {
        for (QLineEdit* e :
             {tab->spd_t, tab->circle_t, tab->safealt_t, tab->thrmax_t, tab->aspd_min,
              tab->aspd_max, tab->Edit5, tab->Edit16, tab->Edit17, tab->Edit18}) {
            // 60 is accepted in all ten fields, so the packet depends on the one text set next. It
            // also undoes the previous case.
            e->setText("60");
        }
        (tab->*c.edit)->setText(c.text);
        tab->Button2->click();
        const auto sent = Sent();
        ASSERT_EQ(sent.size(), 1u) << c.text;
        // The type, the block number and the 21 bytes of the block.
        ASSERT_EQ(sent[0].size(), 23u);
        EXPECT_EQ(sent[0][c.offset], c.byte) << c.text;
    }
    // No selection anywhere, "Stop MAG auto-adjust": vibration 0x81,
    // receiver and impact 0, airspeed sensor 255.
    tab->CheckBox28->setChecked(true);
    // No block has been received in this test, so the lists still stand at index -1. The airspeed
    // sensor sends that as it is, 255 in a byte, while the others fall back to a valid entry.
    tab->Button2->click();
    const Bytes sent = Sent().at(0);
    EXPECT_EQ(sent[13], 0x81);
    EXPECT_EQ(sent[7], 0);
    EXPECT_EQ(sent[8], 0);
    EXPECT_EQ(sent[14], 255);
}

TEST_F(ConfigWindowTest, WriteStopsAtTheFirstTextThatIsNoWholeNumber) {
    for (QLineEdit* e : {tab->spd_t, tab->circle_t, tab->safealt_t, tab->thrmax_t, tab->aspd_min,
                         tab->aspd_max, tab->Edit5, tab->Edit16, tab->Edit17, tab->Edit18}) {
        e->setText("60");
    }
    tab->safealt_t->setText("high");
    tab->Edit16->setText("1.5");
    tab->Button2->click();
    // Two fields are wrong but one message appears, so the conversion ends at the first. The
    // altitude comes before "Edit16".
    EXPECT_EQ(errors, QStringList{"'high' is not a valid integer value"});
    // The speed is converted before the altitude, so its empty text is now the one reported.
    tab->spd_t->setText("");
    tab->Button2->click();
    EXPECT_EQ(errors.last(), "'' is not a valid integer value");
    // Neither attempt sent a packet built from the fields that were valid.
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ConfigWindowTest, CommandsOfTheGeneralTab) {
    const std::pair<QPushButton*, Bytes> buttons[] = {
        {tab->Button3, {27, 5}},       {tab->Button29, {27, 101}}, {tab->Button30, {27, 102}},
        {tab->Button28, {27, 100, 1}}, {tab->Button33, {27, 78}},  {tab->Button59, {27, 112}},
        {tab->Button60, {27, 113}},
    };
    for (const auto& [button, packet] : buttons) {
        button->click();
        EXPECT_EQ(Sent(), (std::vector<Bytes>{packet})) << button->objectName().toStdString();
    }
    tab->Button1->click();
    // The button asks for block 10 as well, which the tab's opening requests leave out.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{155, 2}, {155, 3}, {155, 10}}));

    tab->ComboBox3->setCurrentIndex(2);
    // Setting the index does not emit this signal, so the test stands in for the user's choice.
    // Index 2 is "RC7", sent as 2 + 4 = 6.
    emit tab->ComboBox3->activated(2);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{27, 3, 6}}));
    // The report puts switch position 2 in the tab. The mode chosen afterwards is sent for that
    // position: block 4, position 2, mode 6.
    Receive(27, {4, 2, 1});
    tab->ComboBox2->setCurrentIndex(6);
    emit tab->ComboBox2->activated(6);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{27, 4, 2, 6}}));
}

}  // namespace
}  // namespace sky::console
