// The "ATOL" tab: what it sends, the clamps of a write, how a reported block
// is shown, and against the simulated board a block written reads back
// identical.
#include "config/atol_tab.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "link/message_types.h"
#include "tests/config/airframe_tab_fixture.h"

namespace sky::console {
namespace {

using test::Bytes;

// The key under which the link's configuration memory holds the block; the family is used with id
// 0.
constexpr BlockKey kAtolKey{BlockFamily::kAtol, 0};

// The fixture base supplies the context, link, port and error list. Being a base class, it is
// built before the tab member, so the context exists when the tab's constructor takes it.
class AtolTabTest : public ::testing::Test, protected test::TabFixture {
protected:
    AtolTabTest() : tab(context) { Attach(&tab); }

    // A copy of the block as the link holds it now, so a later report or write does not change a
    // value saved by a test.
    Bytes Kept() const {
        const auto bytes = link.config.Get(kAtolKey);
        return Bytes(bytes.begin(), bytes.end());
    }
    // The bytes of the one ATOL write sent since the last call.
    Bytes Written() {
        const Bytes frame = port.Take();
        EXPECT_EQ(frame.size(), 16u);
        // EXPECT_EQ records a failure but goes on, so this return keeps the indexing below inside
        // the frame.
        if (frame.size() != 16) return {};
        EXPECT_EQ(frame[2], msg::kAtolWrite);
        // Three bytes stand before the block, the third being the message type, and one after it:
        // 3 + 12 + 1 = 16.
        return Bytes(frame.begin() + 3, frame.end() - 1);
    }

    AtolTab tab;
};

TEST_F(AtolTabTest, DefaultsAndTheOpeningRequest) {
    // Listed in the order of the default texts, which is why Edit9, the course, comes fifth.
    const QLineEdit* edits[] = {tab.Edit10, tab.Edit11, tab.Edit12, tab.Edit13,
                                tab.Edit9,  tab.Edit14, tab.Edit15};
    const char* texts[] = {"200", "20", "500", "50", "270", "0", "0"};
    for (int e = 0; e < 7; ++e) EXPECT_EQ(edits[e]->text(), texts[e]);
    for (const QComboBox* box : {tab.ComboBox17, tab.ComboBox18, tab.ComboBox19}) {
        // The combos start with nothing selected, yet the write below sends 0 for their flag bits.
        EXPECT_EQ(box->currentIndex(), -1);
    }
    EXPECT_TRUE(tab.CheckBox29->isChecked());
    EXPECT_FALSE(tab.CheckBox30->isChecked());
    EXPECT_EQ(tab.OpeningRequests(), (std::vector<ConfigPacket>{{171}}));

    tab.Button24->click();
    EXPECT_EQ(Written(), (Bytes{0, 135, 0xC8, 0, 20, 0, 0xF4, 1, 50, 0, 0, 0}));
}

// The limits apply to the block sent, not to the text in the box. One tab serves all cases, so
// each case starts from the defaults and changes a single edit.
TEST_F(AtolTabTest, ClampedValuesAreSentButNotShown) {
    struct Case {
        QLineEdit* edit;
        const char* text;
        size_t offset;
        Bytes sent;
    };
    const Case cases[] = {
        {tab.Edit9, "271", 1, {135}},
        {tab.Edit9, "359", 1, {179}},
        {tab.Edit9, "-10", 1, {0}},
        {tab.Edit10, "10", 2, {0x1E, 0x00}},
        {tab.Edit10, "2500", 2, {0xD0, 0x07}},
        {tab.Edit11, "4", 4, {5}},
        {tab.Edit11, "250", 4, {200}},
        {tab.Edit14, "120", 9, {100}},
        {tab.Edit14, "-1", 9, {0}},
        {tab.Edit15, "120", 10, {100}},
        {tab.Edit15, "-1", 10, {0}},
    };
    for (const Case& c : cases) {
        const QString before = c.edit->text();
        c.edit->setText(c.text);
        tab.Button24->click();
        const Bytes sent = Written();
        // Stops here on a wrong size, because the slice below relies on twelve bytes being
        // present.
        ASSERT_EQ(sent.size(), 12u);
        EXPECT_EQ(Bytes(sent.begin() + c.offset, sent.begin() + c.offset + c.sent.size()), c.sent)
            << c.text;
        EXPECT_EQ(c.edit->text(), c.text);  // the box keeps what was typed
        // Puts the old text back so the next case does not also send this one's value.
        c.edit->setText(before);
    }
}

// Follows a block from the request through the report to the controls and back into a write. The
// reserved bytes 0x12 and 0x34 have no control, so they can return only if the tab uses the block
// kept by the link.
TEST_F(AtolTabTest, ReportedBlockIsShownAndItsReservedBytesGoBack) {
    tab.Button21->click();
    EXPECT_EQ(port.Take(), EncodeFrame(msg::kRequestAtolBlock, {}));

    const Bytes block = {0x0F, 135, 0x2C, 0x01, 30, 0x12, 0x58, 0x02, 60, 10, 20, 0x34};
    link.Feed(EncodeFrame(msg::kAtolBlock, block));
    EXPECT_EQ(Kept(), block);
    EXPECT_TRUE(tab.CheckBox30->isChecked());
    EXPECT_FALSE(tab.CheckBox29->isChecked());
    for (const QComboBox* box : {tab.ComboBox17, tab.ComboBox18, tab.ComboBox19}) {
        // The flags 0x0F set bits 0 to 2, which select the second entry of each combo; bit 3
        // checks the box for home on the right.
        EXPECT_EQ(box->currentIndex(), 1);
    }
    const std::pair<QLineEdit*, const char*> shown[] = {
        {tab.Edit9, "270"}, {tab.Edit10, "300"}, {tab.Edit11, "30"}, {tab.Edit12, "600"},
        {tab.Edit13, "60"}, {tab.Edit14, "10"},  {tab.Edit15, "20"}};
    for (const auto& [edit, text] : shown) EXPECT_EQ(edit->text(), text);

    tab.Button24->click();
    EXPECT_EQ(Written(), block);

    // A block with bit 3 clear puts home on the left.
    link.Feed(EncodeFrame(msg::kAtolBlock, {0, 0, 30, 0, 5, 0, 30, 0, 5, 0, 0, 0}));
    EXPECT_TRUE(tab.CheckBox29->isChecked());
    EXPECT_FALSE(tab.CheckBox30->isChecked());
    EXPECT_EQ(tab.ComboBox17->currentIndex(), 0);
}

// Checking one box clears the other, but unchecking a box does not check its partner. Both can
// therefore be clear, and this is sent as home on the left, with bit 3 zero.
TEST_F(AtolTabTest, HomeBoxesExcludeEachOtherWhenChecked) {
    tab.CheckBox30->click();
    EXPECT_TRUE(tab.CheckBox30->isChecked());
    EXPECT_FALSE(tab.CheckBox29->isChecked());
    tab.Button24->click();
    EXPECT_EQ(Written()[0], 0x08);

    tab.CheckBox30->click();  // both cleared: home on the left
    EXPECT_FALSE(tab.CheckBox29->isChecked());
    tab.Button24->click();
    EXPECT_EQ(Written()[0], 0x00);

    // Checks the right box from the both-clear state and then the left one, so the exclusion is
    // tested in the other direction too.
    tab.CheckBox30->click();
    tab.CheckBox29->click();
    EXPECT_TRUE(tab.CheckBox29->isChecked());
    EXPECT_FALSE(tab.CheckBox30->isChecked());
}

TEST_F(AtolTabTest, NoWholeNumberStopsTheWrite) {
    for (const char* bad : {"x", "27.5", ""}) {
        tab.Edit12->setText(bad);
        tab.Button24->click();
        EXPECT_TRUE(port.bytes.empty()) << bad;
        ASSERT_FALSE(errors.isEmpty());
        // Taking the message out of the list means the next pass needs a new one to get past the
        // check above. For the empty box the quotes in the message enclose nothing.
        EXPECT_EQ(errors.takeLast(), QString("'%1' is not a valid integer value").arg(bad));
    }
}

// The 55 is typed to show that it is not sent: the payload is a single byte, 1 for the first
// button and 2 for the second.
TEST_F(AtolTabTest, FlapTestsCarryNoValue) {
    tab.Edit14->setText("55");
    tab.Button36->click();
    EXPECT_EQ(port.Take(), EncodeFrame(msg::kAtolTest, {1}));
    tab.Button37->click();
    EXPECT_EQ(port.Take(), EncodeFrame(msg::kAtolTest, {2}));
}

// Button21 asks for the block, Button24 writes it, and Converse lets the link and the simulated
// board exchange their frames.
TEST_F(AtolTabTest, WrittenBlockReadsBackIdenticalFromTheBoard) {
    tab.Button21->click();
    Converse();
    const Bytes first = Kept();
    // A block of zeros could pass for a report that never came, so the board has to start with
    // something else.
    ASSERT_NE(first, Bytes(12, 0));

    tab.ComboBox17->setCurrentIndex(1);
    tab.ComboBox18->setCurrentIndex(1);
    tab.CheckBox30->click();
    tab.Edit9->setText("91");
    tab.Edit10->setText("1234");
    tab.Edit13->setText("150");
    tab.Edit15->setText("35");
    tab.Button24->click();
    // Taken right after the click and before the exchange, so it is the block as the station wrote
    // it. The later read must bring the same bytes from the board.
    const Bytes written = Kept();
    Converse();

    // Spoils the box on purpose: "1234" can come back only by way of the report.
    tab.Edit10->setText("0");
    tab.Button21->click();
    Converse();
    EXPECT_EQ(Kept(), written);
    EXPECT_EQ(tab.Edit10->text(), "1234");
    // 91 was stored as 45, so the box now reads 90.
    EXPECT_EQ(tab.Edit9->text(), "90");
    EXPECT_TRUE(tab.CheckBox30->isChecked());
}

}  // namespace
}  // namespace sky::console
