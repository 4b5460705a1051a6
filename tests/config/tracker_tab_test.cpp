// The "Antenna Tracker" tab: reference storing and moving, the factory
// reset, a reported block on the controls, the echo guard that keeps the
// handlers silent after a report, and a conversation with the simulated board.
#include "config/tracker_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "console/link_supervisor.h"
#include "link/message_types.h"
#include "platform/track_bar.h"
#include "tests/config/tab_fixture.h"

namespace sky::console {
namespace {

using test::Bytes;
using test::Frames;

// Flags 0x83, PAN 0..90CW 0 -40 60 25, TILT 0..90UP 0 -50 50 33, speed "15", last byte 7.
const Bytes kReported = {0x83, 0x00, 0xD8, 0x3C, 0x19, 0x00, 0xCE, 0x32, 0x21, 2, 7};

// The payload the board sends under kConfigBlock: the block's id first, then its bytes unchanged.
// Flags sit at byte 0, the eight references at bytes 1 to 8, the speed index at byte 9.
Bytes Report(const Bytes& block) {
    Bytes p = {block::kTracker};
    p.insert(p.end(), block.begin(), block.end());
    return p;
}

// The packet the station writes for the same bytes: 27 and 10 take the place of the id, so a
// written block can be compared byte for byte with a reported one.
Bytes BlockPacket(const Bytes& block) {
    Bytes p = {27, 10};
    p.insert(p.end(), block.begin(), block.end());
    return p;
}

// Each test feeds reports through ReceiveBlock and compares what the port captured. Take() empties
// the capture, so a bare call drops the packets that the setup caused.
class TrackerTabTest : public test::TabTest<TrackerTab> {
protected:
    void ReceiveBlock(const Bytes& block) { Receive(msg::kConfigBlock, Report(block)); }
    // The three boxes as a user sees them, in flag order: pan, tilt, tracking.
    std::array<bool, 3> Boxes() const {
        // These correspond to flag bits 0x01, 0x02 and 0x80, the order in which the expected
        // arrays below are built.
        return {tab->CheckBox2->isChecked(), tab->CheckBox3->isChecked(),
                tab->CheckBox27->isChecked()};
    }
};

TEST_F(TrackerTabTest, Controls) {
    EXPECT_EQ(tab->objectName(), "TrackerTab");
    EXPECT_EQ(tab->TrackBar1->minimum(), -110);
    EXPECT_EQ(tab->TrackBar1->maximum(), 110);
    EXPECT_EQ(tab->TrackBar2->selection_start(), -50);
    EXPECT_EQ(tab->TrackBar2->selection_end(), 50);
    EXPECT_EQ(tab->ComboBox4->count(), 8);
    EXPECT_EQ(tab->ComboBox4->itemText(7), "TILT 90UP");
    EXPECT_EQ(tab->ComboBox5->itemText(8), "100");
    EXPECT_EQ(tab->CheckBox3->text(), "Tilt  Rev");
    EXPECT_EQ(tab->CheckBox27->text(), "Tracking Enabled");
    EXPECT_EQ(tab->Button11->text(), "AAT Reset");
    EXPECT_EQ(tab->OpeningRequests(), (std::vector<ConfigPacket>{{155, 10}}));
    // Showing the window puts the reference selector back on its first item, whatever was picked
    // before.
    tab->ComboBox4->setCurrentIndex(5);
    tab->WindowShown();
    EXPECT_EQ(tab->ComboBox4->currentIndex(), 0);
}

TEST_F(TrackerTabTest, SetStoresTheLiveSliderAndSendsTheBlockWithLastByteZero) {
    // Flags 0 match the clear boxes, so this report causes no write-back. Its last byte is 7 so
    // that the zero expected after Set can't simply be the reported value.
    ReceiveBlock({0x00, 0, 0xCE, 0x32, 0x19, 0, 0xCE, 0x32, 0x19, 2, 7});
    tab->ComboBox4->setCurrentIndex(1);  // PAN MIN
    // -73 is stored as a two's complement byte, 256 - 73 = 183 = 0xB7. PAN MIN is item 1, so it
    // lands in byte 2 of the block, just after the flags and item 0.
    tab->TrackBar1->setValue(-73);
    tab->TrackBar2->setValue(40);
    // Moving a slider sends a live position at once; those frames are dropped so that only the
    // packet from Set is compared.
    port.Take();
    // The report has just raised the echo guard, yet Set still sends: the button is not silenced
    // the way the boxes and the speed selector are.
    tab->Button9->click();
    const Bytes sent = {0x00, 0, 0xB7, 0x32, 0x19, 0, 0xCE, 0x32, 0x19, 2, 0};
    EXPECT_EQ(port.Take(), Frames({BlockPacket(sent)}));
    // The link's kept copy must equal the sent bytes, including the zeroed last byte.
    EXPECT_EQ(Bytes(link.config.Get({BlockFamily::kConfig, 10}).begin(),
                    link.config.Get({BlockFamily::kConfig, 10}).end()),
              sent);

    // Item 6 goes to byte 7, which takes 40 = 0x28. The pan minimum 0xB7 from the first Set stays,
    // so a Set changes one reference and keeps the others.
    tab->ComboBox4->setCurrentIndex(6);  // TILT MAX takes the tilt slider
    tab->Button9->click();
    const Bytes tilt = {0x00, 0, 0xB7, 0x32, 0x19, 0, 0xCE, 0x28, 0x19, 2, 0};
    EXPECT_EQ(port.Take(), Frames({BlockPacket(tilt)}));

    tab->ComboBox4->setCurrentIndex(-1);  // nothing stored, still sent
    tab->Button9->click();
    EXPECT_EQ(port.Take(), Frames({BlockPacket(tilt)}));
}

TEST_F(TrackerTabTest, GotoMovesTheSliderAndSendsThePositionOnceMore) {
    ReceiveBlock(kReported);
    port.Take();
    tab->ComboBox4->setCurrentIndex(7);  // TILT 90UP, stored 33
    // This gives pan a known value, -5 = 0xFB, because a position packet carries both axes even
    // when only tilt moves.
    tab->TrackBar1->setValue(-5);
    port.Take();
    tab->Button10->click();
    EXPECT_EQ(tab->TrackBar2->value(), 33);
    // Two equal frames: the slider sends one as it changes from its old value to 33, and the
    // button then sends its own.
    EXPECT_EQ(port.Take(), Frames({{27, 11, 0xFB, 33}, {27, 11, 0xFB, 33}}));
    // The slider already stands at 33, so it reports no change and only the button's own frame is
    // left.
    tab->Button10->click();  // already there
    EXPECT_EQ(port.Take(), Frames({{27, 11, 0xFB, 33}}));
    tab->ComboBox4->setCurrentIndex(1);  // PAN MIN, stored -40
    tab->Button10->click();
    EXPECT_EQ(tab->TrackBar1->value(), -40);
    // Pan goes to -40 = 0xD8 while tilt keeps the 33 from the first Goto.
    EXPECT_EQ(port.Take(), Frames({{27, 11, 0xD8, 33}, {27, 11, 0xD8, 33}}));
}

TEST_F(TrackerTabTest, ReportedBlockHighlightsTheRangesWithoutMovingTheSliders) {
    // A value unlike any in the report, so a slider moved by the report would show.
    tab->TrackBar1->setValue(12);
    ReceiveBlock(kReported);
    EXPECT_EQ(tab->TrackBar1->value(), 12);
    EXPECT_EQ(tab->TrackBar1->selection_start(), -40);
    EXPECT_EQ(tab->TrackBar1->selection_end(), 60);
    EXPECT_EQ(tab->TrackBar2->selection_start(), -50);
    EXPECT_EQ(tab->TrackBar2->selection_end(), 50);
    EXPECT_EQ(tab->ComboBox5->currentIndex(), 2);
    EXPECT_EQ(Boxes(), (std::array<bool, 3>{true, true, true}));
    Bytes unknown_speed = kReported;
    // Item 8 is the highest speed the selector is known to hold here; a reported 9 must clear the
    // selection instead of leaving the old speed on show.
    unknown_speed[9] = 9;
    link.flags.ConfigEchoGuard = 0;
    ReceiveBlock(unknown_speed);
    EXPECT_EQ(tab->ComboBox5->currentIndex(), -1);
}

// A report that changes the boxes is written back once, with all of its
// flags: the board never gets a mix of the old and the reported ones.
TEST_F(TrackerTabTest, ReportedFlagsAreWrittenBackOnceWhateverTheBoxesWere) {
    // Each case brings the boxes to `before`, then reports `reported`. From 0x01 to 0x82 all three
    // boxes change, yet a single packet with 0x82 is expected. Equal flags write nothing.
    const struct {
        uint8_t before, reported;
        bool written_back;
    } cases[] = {
        {0x00, 0x83, true}, {0x83, 0x00, true},  {0x01, 0x82, true},
        {0x00, 0x02, true}, {0x81, 0x81, false}, {0x00, 0x00, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.before) << " " << int(c.reported));
        Bytes before = kReported, reported = kReported;
        before[0] = c.before;
        reported[0] = c.reported;
        link.flags.ConfigEchoGuard = 3;  // the boxes take the first report silently
        ReceiveBlock(before);
        // The first report left the guard at 3; with it still up the second report would be silent
        // too and no write-back could be seen.
        link.flags.ConfigEchoGuard = 0;
        port.Take();
        ReceiveBlock(reported);
        // The write-back repeats the report exactly, last byte 7 included, unlike Set, which sends
        // a zero there.
        EXPECT_EQ(port.Take(), c.written_back ? Frames({BlockPacket(reported)}) : Bytes{});
        EXPECT_EQ(Boxes(), (std::array<bool, 3>{(c.reported & 0x01) != 0, (c.reported & 0x02) != 0,
                                                (c.reported & 0x80) != 0}));
        EXPECT_EQ(tab->Block().flags, c.reported);
        // The guard is raised by the report itself, also in the cases where nothing was written
        // back.
        EXPECT_EQ(link.flags.ConfigEchoGuard, 3);
    }
}

TEST_F(TrackerTabTest, ReportedFlagsAreWrittenBackThenTheGuardHoldsThreeTicks) {
    LinkSupervisor supervisor(link);
    ReceiveBlock(kReported);
    EXPECT_EQ(port.Take(), Frames({BlockPacket(kReported)}));
    EXPECT_EQ(link.flags.ConfigEchoGuard, 3);

    // Each tenth tick lowers the guard by one, 3 to 2 to 1 to 0, so the controls are silent in all
    // three passes and free only after the last.
    for (int tick = 0; tick < 3; ++tick) {
        tab->ComboBox5->setCurrentIndex(tick);
        tab->ComboBox5Change();
        tab->CheckBox2->click();
        EXPECT_TRUE(port.Take().empty()) << tick;
        supervisor.TenthTick();
    }
    EXPECT_EQ(link.flags.ConfigEchoGuard, 0);
    // Three silent clicks left the pan box clear; the kept block is the report.
    EXPECT_EQ(Boxes(), (std::array<bool, 3>{false, true, true}));
    // The tilt box goes from ticked to clear. The flags are gathered from all three boxes, and
    // only tracking is still ticked, hence 0x80; the silent pan clicks reach the board with this
    // packet.
    tab->CheckBox3->click();
    Bytes sent = kReported;
    sent[0] = 0x80;
    EXPECT_EQ(port.Take(), Frames({BlockPacket(sent)}));
    tab->ComboBox5->setCurrentIndex(8);
    tab->ComboBox5Change();
    sent[9] = 8;
    EXPECT_EQ(port.Take(), Frames({BlockPacket(sent)}));
}

// Only the flags decide on a write-back: the ranges and the speed are new to the tab here, but the
// boxes are clear like the reported flags.
TEST_F(TrackerTabTest, ReportMatchingTheBoxesSendsNothing) {
    ReceiveBlock({0x00, 0, 0xCE, 0x32, 0x19, 0, 0xCE, 0x32, 0x19, 2, 0});
    EXPECT_TRUE(port.Take().empty());
}

TEST_F(TrackerTabTest, AatResetSendsTheFactorySetupAndLeavesTheControls) {
    ReceiveBlock(kReported);
    link.flags.ConfigEchoGuard = 0;
    port.Take();
    tab->Button11->click();
    EXPECT_EQ(port.Take(),
              Frames({{27, 10, 0x80, 0x00, 0xCE, 0x32, 0x19, 0x00, 0xCE, 0x32, 0x19, 0x00, 0x00}}));
    // The kept block is now the factory one with flags 0x80 and speed 0, while the boxes and the
    // speed selector still show the earlier report.
    EXPECT_EQ(Boxes(), (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(tab->ComboBox5->currentIndex(), 2);
    EXPECT_EQ(tab->Block(), TTrackerConfig::AatReset());
}

TEST_F(TrackerTabTest, SlidersMoveTheTrackerLive) {
    tab->TrackBar1->setValue(-110);
    tab->TrackBar2->setValue(110);
    // Each move sends both axes: pan -110 = 0x92 with tilt still 0, then the same pan with tilt
    // 110 = 0x6E.
    EXPECT_EQ(port.Take(), Frames({{27, 11, 0x92, 0x00}, {27, 11, 0x92, 0x6E}}));
}

TEST_F(TrackerTabTest, WrittenBlockReadsBackFromTheBoard) {
    for (const ConfigPacket& p : tab->OpeningRequests()) {
        SendConfigPacket(link.builder, p);
        Exchange();
    }
    // The board's defaults: nothing reversed, tracking off, speed "15".
    EXPECT_EQ(Boxes(), (std::array<bool, 3>{false, false, false}));
    EXPECT_EQ(tab->ComboBox5->currentIndex(), 2);
    EXPECT_EQ(tab->TrackBar1->selection_start(), -50);

    // Reading the board's block raised the guard; it is cleared so that the clicks below are sent
    // and not taken for echoes.
    link.flags.ConfigEchoGuard = 0;
    tab->CheckBox2->click();
    tab->CheckBox27->click();
    tab->ComboBox5->setCurrentIndex(6);
    tab->ComboBox5Change();
    tab->ComboBox4->setCurrentIndex(2);  // PAN MAX
    tab->TrackBar1->setValue(77);
    tab->Button9->click();
    Exchange();
    // A copy of the block as it stood after the write; the kept one is overwritten with zeros
    // below.
    const TTrackerConfig written = tab->Block();

    tab->CheckBox2->click();  // the controls and the kept copy drift away...
    link.config.Store({BlockFamily::kConfig, 10}, Bytes(11, 0));
    // Drops whatever the click sent. If it reached the board, the answer would carry the drifted
    // flags and the comparison would fail.
    port.Take();
    SendConfigPacket(link.builder, RequestConfigBlock(block::kTracker));
    Exchange();  // ...and the board's answer brings both back
    EXPECT_EQ(tab->Block(), written);
    // Pan 0x01 and tracking 0x80 were clicked on; tilt was left alone.
    EXPECT_EQ(written.flags, 0x81);
    EXPECT_EQ(written.speed, 6);
    EXPECT_EQ(written.reference[tracker::kPanMax], 77);
    EXPECT_EQ(Boxes(), (std::array<bool, 3>{true, false, true}));
    EXPECT_EQ(tab->ComboBox5->currentIndex(), 6);
    EXPECT_EQ(tab->TrackBar1->selection_end(), 77);
}

}  // namespace
}  // namespace sky::console
