/*
 * Drives the "GCS Link" group box as a user would, with a pseudo-terminal in place of the board's
 * serial port. Button presses go through the group to a real GcsLink, and the tests read back the
 * captions, the port list and the messages that the group passes to its callback. LinkTick is
 * called by hand in place of a one-second timer, so rates and the silence warning can be checked
 * without waiting. What the board sends arrives through the event loop, so those steps wait with
 * ProcessUntil.
 */
#include "console/gcs_link_group.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "platform/display_theme.h"
#include "tests/console/gcs_link_fixture.h"

namespace sky::console {
namespace {

// The members are built in the order they are declared and destroyed in reverse. The group needs
// gcs, and gcs needs link and pty, so moving one of them up would leave a reference to something
// not yet built or already gone.
class GcsLinkGroupTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.ok()); }

    void Select(const QString& text) { group.ComboBox1->setCurrentText(text); }

    test::PtyPair pty;
    TLink link;
    GcsLink gcs{link, test::PtyFactory(pty)};
    // The group asks for this list on each refresh, so a test plugs or unplugs devices by
    // assigning a new one.
    QStringList ports{"ttyS0", "ttyS1", "SIM"};
    QStringList messages;
    GcsLinkGroup group{gcs, [this] { return ports; },
                       [this](const QString& text) { messages.append(text); }};
};

TEST_F(GcsLinkGroupTest, ControlsCarryTheirNamesAndCaptions) {
    EXPECT_EQ(group.objectName(), "GroupBox2");
    EXPECT_EQ(group.title(), "GCS Link");
    struct Expect {
        const char* name;
        QString text;
    };
    for (const auto& [name, text] : {Expect{"Button1", "Connect"}, Expect{"Button22", "?"}}) {
        auto* button = group.findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), text);
    }
    EXPECT_EQ(group.findChild<QLabel*>("Label11")->text(), "Lost");
    EXPECT_NE(group.findChild<QLabel*>("Label10"), nullptr);
    EXPECT_NE(group.findChild<QComboBox*>("ComboBox1"), nullptr);
    EXPECT_EQ(group.Button22->toolTip(), "Refresh COM-ports list");
}

TEST_F(GcsLinkGroupTest, RefreshListsThePortsAndPassesThemOn) {
    QSignalSpy copied(&group, &GcsLinkGroup::PortListChanged);
    group.RefreshPortList();
    ASSERT_EQ(group.ComboBox1->count(), 3);
    EXPECT_EQ(group.ComboBox1->itemText(2), "SIM");
    ASSERT_EQ(copied.count(), 1);
    EXPECT_EQ(copied.at(0).at(0).toStringList(), ports);
}

// The selection is kept by index. If the new list is too short the last item is taken, as when
// index 2 of three ports becomes 1 of two; an empty list leaves -1, no selection.
TEST_F(GcsLinkGroupTest, RefreshKeepsTheSelectionOrTakesTheLastItem) {
    struct Case {
        int selected;
        QStringList after;
        int expected;
    };
    const Case cases[] = {
        {1, {"ttyS0", "ttyS1", "SIM"}, 1},
        {2, {"ttyS0", "SIM"}, 1},
        {0, {"SIM"}, 0},
        {2, {}, -1},
    };
    for (const Case& c : cases) {
        ports = {"ttyS0", "ttyS1", "SIM"};
        group.RefreshPortList();
        group.ComboBox1->setCurrentIndex(c.selected);
        ports = c.after;
        group.Button22Click();
        EXPECT_EQ(group.ComboBox1->currentIndex(), c.expected) << c.selected;
    }
}

// With nothing to connect to, the press gives a message and also reloads the list. The three ports
// appear with the first one selected, so the next press can work.
TEST_F(GcsLinkGroupTest, EmptyPortBoxSaysNoDevicesAndRefreshes) {
    group.ComboBox1->clear();
    group.Button1Click();
    EXPECT_EQ(messages, QStringList{"No COM devices found!"});
    EXPECT_FALSE(gcs.connected());
    EXPECT_EQ(group.ComboBox1->count(), 3);
    EXPECT_EQ(group.ComboBox1->currentIndex(), 0);
}

TEST_F(GcsLinkGroupTest, PortThatCannotOpenShowsTheErrorAndStaysDisconnected) {
    group.RefreshPortList();
    // The name is not in the list; the box takes typed text as well, and the group connects to
    // whatever it shows.
    Select("/dev/no-such-board");
    group.Button1Click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("/dev/no-such-board"));
    EXPECT_EQ(group.Button1->text(), "Connect");
    EXPECT_TRUE(group.ComboBox1->isEnabled());
    EXPECT_FALSE(gcs.connected());
}

TEST_F(GcsLinkGroupTest, ConnectAndDisconnectSwitchTheControls) {
    QSignalSpy changes(&group, &GcsLinkGroup::ConnectionChanged);
    group.RefreshPortList();
    group.ComboBox1->setCurrentIndex(2);  // "SIM", served by the pty here
    group.Button1->click();
    ASSERT_TRUE(gcs.connected()) << messages.join("; ").toStdString();
    EXPECT_EQ(group.Button1->text(), "Disconnect");
    EXPECT_FALSE(group.ComboBox1->isEnabled());

    // A version frame that reaches the link's flags proves that the port is really open and being
    // read, beyond what the captions say.
    pty.BoardWrite(test::VersionFrame());
    ASSERT_TRUE(test::ProcessUntil([&] { return link.flags.version_ok; }));

    // Disconnecting reloads the list. The selection follows the position and not the name: index 2
    // was "SIM" and is "ttyS3" now.
    ports = {"ttyS1", "ttyS2", "ttyS3", "SIM"};
    group.Button1->click();
    EXPECT_FALSE(gcs.connected());
    EXPECT_EQ(group.Button1->text(), "Connect");
    EXPECT_TRUE(group.ComboBox1->isEnabled());
    EXPECT_EQ(group.ComboBox1->currentIndex(), 2);  // same index in the new list
    // One signal for each switch, true for the connect and false for the disconnect.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_TRUE(changes.at(0).at(0).toBool());
    EXPECT_FALSE(changes.at(1).at(0).toBool());
}

TEST_F(GcsLinkGroupTest, TypedDevicePathConnectsAndStaysAfterDisconnect) {
    group.RefreshPortList();
    // Without a selected item, the typed path is all that the box holds.
    group.ComboBox1->setCurrentIndex(-1);
    group.ComboBox1->setEditText(pty.path());
    group.Button1Click();
    ASSERT_TRUE(gcs.connected()) << messages.join("; ").toStdString();
    group.Button1Click();
    // The reload on disconnect must not replace a typed path with a list entry, or the user would
    // have to type it again for each connection.
    EXPECT_EQ(group.ComboBox1->currentText(), pty.path());
}

TEST_F(GcsLinkGroupTest, TickShowsTheRatesAndUnplugIsReported) {
    group.RefreshPortList();
    group.ComboBox1->setCurrentIndex(2);
    group.Button1Click();
    ASSERT_TRUE(gcs.connected());
    group.LinkTick();  // the poll burst: ten packets out
    EXPECT_EQ(group.Label10->text(), "Bitrate 0 bps");
    // The rates cover the time since the tick before. The ten packets went out during the first
    // tick, so they show up on the second.
    group.LinkTick();
    EXPECT_EQ(group.Label11->text(), "IN 0pps OUT 10pps");

    // Closing the board's side is what the station sees when a cable is pulled. The group has to
    // go back to the unconnected state by itself and report it in a single message.
    pty.CloseBoard();
    ASSERT_TRUE(test::ProcessUntil([&] { return !gcs.connected(); }));
    EXPECT_EQ(group.Button1->text(), "Connect");
    EXPECT_TRUE(group.ComboBox1->isEnabled());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].toStdString(),
              "The port " + pty.path().toStdString() +
                  " stopped working: the device was unplugged or switched off");
}

TEST_F(GcsLinkGroupTest, ModemManagerProbesEchoedByTheBoardAreShownOnceAndTheLinkStays) {
    group.RefreshPortList();
    group.ComboBox1->setCurrentIndex(2);
    group.Button1Click();
    ASSERT_TRUE(gcs.connected());
    // Three modem commands, sent back by the board as an echo. They must lead to one message and
    // not three.
    const std::string probes = "AT\r\nATE0\r\nAT+GCAP\r\n";
    pty.BoardWrite(std::vector<uint8_t>(probes.begin(), probes.end()));
    ASSERT_TRUE(test::ProcessUntil([&] { return !messages.isEmpty(); }));
    // The frame comes right behind the stray text, so it also shows that the receiver finds its
    // place in the stream again.
    pty.BoardWrite(test::VersionFrame());
    ASSERT_TRUE(test::ProcessUntil([&] { return link.flags.version_ok; }));
    EXPECT_TRUE(gcs.connected());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(
        messages[0].startsWith("ModemManager sent modem commands to the board on " + pty.path()))
        << messages[0].toStdString();
}

TEST_F(GcsLinkGroupTest, SilentBoardIsShownInRedUntilFramesArriveAndGoneOnDisconnect) {
    group.RefreshPortList();
    group.ComboBox1->setCurrentIndex(2);
    group.Button1Click();
    ASSERT_TRUE(gcs.connected());
    for (int i = 0; i < 2; ++i) group.LinkTick();
    // The group is never shown in this test, so isVisible() would be false in any case.
    // isVisibleTo asks whether the label would appear if its parent did.
    EXPECT_FALSE(group.LinkSilence->isVisibleTo(&group));
    // Third tick without a frame: two are tolerated, the third brings up the warning with its
    // count of seconds.
    group.LinkTick();
    EXPECT_TRUE(group.LinkSilence->isVisibleTo(&group));
    EXPECT_EQ(group.LinkSilence->text(), "No data from the board (3 s)");
    // The colour is red as adjusted to the window's background, so the check holds under a light
    // and a dark theme alike.
    EXPECT_EQ(group.LinkSilence->palette().color(QPalette::WindowText),
              ReadableOn(QColor(Qt::red), group.palette().color(QPalette::Window)));

    pty.BoardWrite(test::VersionFrame());
    ASSERT_TRUE(test::ProcessUntil([&] { return link.flags.version_ok; }));
    // The warning is only updated on a tick, so the arrival of the frame alone does not clear it.
    group.LinkTick();
    EXPECT_FALSE(group.LinkSilence->isVisibleTo(&group));

    // The count of silent seconds started again with the frame, so the warning needs three further
    // ticks.
    for (int i = 0; i < 3; ++i) group.LinkTick();
    ASSERT_TRUE(group.LinkSilence->isVisibleTo(&group));
    group.Button1Click();  // disconnect
    // No tick comes between, so disconnecting has to hide the warning itself.
    EXPECT_FALSE(group.LinkSilence->isVisibleTo(&group));
}

}  // namespace
}  // namespace sky::console
