// The "FlightGear Simulator" group over real UDP sockets on 127.0.0.1, with
// real folders for the setup steps and a stand-in "fgfs" on the PATH.
#include "console/flightgear_group.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QXmlStreamReader>

#include "console/flightgear_setup.h"
#include "console_fixture.h"
#include "link/message_types.h"
#include "platform/udp_socket.h"
#include "tests/support/pty_pair.h"
#include "tests/support/source_dir.h"

namespace sky::console {
namespace {

// Twelve values follow the marker, in the order the protocol file sends them: the roll rate is
// 0.1, roll 10, pitch -5, heading 90, and the altitude is 120 ft.
const QByteArray kExample = "$FD,0.1,0,0,10,-5,90,55.0,73.0,120,0,0,1.5\n";

QString RedistFolder() {
    return QString::fromStdString((sky::test::SourceDir() / "redist").string());
}

// A file that cannot be opened reads as empty, just like an empty one, so a test that compares
// contents also needs a check that the step before it succeeded.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A FlightGear data folder as Debian lays it out, under a lower-case name.
QString MakeDataFolder(const QTemporaryDir& temp) {
    // The path is returned without a trailing slash; callers add one where they need the form that
    // the group shows and stores.
    const QString root = temp.filePath("usr/share/games/flightgear");
    QDir().mkpath(root + "/Protocol");
    QFile version(root + "/version");
    version.open(QIODevice::WriteOnly);
    version.write("2020.3.18\n");
    return root;
}

// Both ends use port 0, so the system picks free ports and test runs cannot collide on a fixed
// number. The station learns the reply port from flightgear_end, and the tests learn the station's
// port from its receiver.
class FlightGearGroupTest : public ConsoleTest {
protected:
    FlightGearGroupTest() : fg(*form.flightgear) {
        // This has to come before Listen, because localPort() only has a value once the socket is
        // bound.
        flightgear_end.bind(QHostAddress(QHostAddress::LocalHost), 0);
        QString error;
        listening = fg.Listen(0, flightgear_end.localPort(), &error);
        // An ASSERT cannot be used in a constructor, so the result is kept in listening and the
        // tests that need the socket assert it themselves.
        EXPECT_TRUE(listening) << error.toStdString();
    }

    // What FlightGear sends, from its own socket to the station's receiver.
    void SendToStation(const QByteArray& datagram,
                       const QHostAddress& to = QHostAddress(QHostAddress::LocalHost)) {
        flightgear_end.writeDatagram(datagram, to, fg.UDPsimRx->port());
    }
    // Waits for n replies at FlightGear's end.
    QList<QByteArray> Replies(int n) {
        // Everything queued is drained on each pass, so the list can hold more than n. It can also
        // hold fewer if the wait ends early, which is why the caller checks the size before
        // relying on it.
        QList<QByteArray> replies;
        test::ProcessUntil([&] {
            while (flightgear_end.hasPendingDatagrams()) {
                replies.append(flightgear_end.receiveDatagram().data());
            }
            return replies.size() >= n;
        });
        return replies;
    }

    FlightGearGroup& fg;
    QUdpSocket flightgear_end;
    bool listening = false;
};

// Takes one datagram through the whole path: socket, bridge, reply to FlightGear, frames on the
// board's port and labels in the main window. Each datagram gets its own reply, but the board gets
// one set of frames for the two.
TEST_F(FlightGearGroupTest, ADatagramReachesTheBoardAndTheReplyComesBack) {
    ASSERT_TRUE(listening);
    fg.fg_enabled->setChecked(true);
    link.telemetry.M[0] = 600;
    link.telemetry.sim_in = {5, 0, 0};
    SendToStation(kExample);
    SendToStation(kExample);
    const QList<QByteArray> replies = Replies(2);
    ASSERT_EQ(replies.size(), 2);
    // Seven values, each closed by a semicolon, in the order the protocol file reads them:
    // aileron, elevator, throttle, rudder, flaps, gear and parking brake.
    for (const QByteArray& reply : replies) EXPECT_EQ(reply, "0.5;0;0.5;0;0.5;0.0;0.0;\n");
    // One set for the board after the second line.
    const std::vector<uint8_t> frames = port.Take();
    // Stops here if nothing was sent, since the next line indexes the vector.
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[2], msg::kSimSensors1);
    // Three frames, each with four bytes around its payload, and payloads of 12, 12 and 8 bytes:
    // 44 bytes in all. The message type is the third byte of a frame.
    EXPECT_EQ(frames.size(), 3u * 4 + 12 + 12 + 8);
    // The main window shows the simulator's attitude and the first input.
    EXPECT_EQ(Text("Label1"), "10");
    EXPECT_EQ(Text("Label2"), "-5");
    EXPECT_EQ(Text("Label3"), "90");
    EXPECT_EQ(Text("Label4"), "300");
    EXPECT_EQ(Text("Label18"), "0.5;");
}

TEST_F(FlightGearGroupTest, TheReceiverIsReachableOnTheLoopbackAddressOnly) {
    ASSERT_TRUE(listening);
    EXPECT_EQ(fg.UDPsimRx->address(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_NE(fg.UDPsimRx->port(), 0);
    // Another address of this machine and the IPv6 loopback: a receiver
    // bound to every address would take these.
    SendToStation(kExample, QHostAddress("127.0.0.2"));
    SendToStation(kExample, QHostAddress(QHostAddress::LocalHostIPv6));
    // Loopback delivery is immediate and in order: once this one is in,
    // the others would have been too.
    SendToStation("$FD,1,\n");
    ASSERT_TRUE(test::ProcessUntil([&] { return fg.bridge().fd_count() > 0; }));
    // A count of one means that neither of the earlier datagrams got in. The rate comes from the
    // short line's single value of 1, so a line that breaks off after the first field still
    // counts.
    EXPECT_EQ(fg.bridge().fd_count(), 1);
    EXPECT_EQ(fg.bridge().sample().rate1, 823);
    // The port is ours while the station runs.
    UdpReceiver second;
    QString error;
    // A second bind to the same port has to fail, and the message must name address and port so
    // that the user can tell which one is taken.
    EXPECT_FALSE(second.Listen(fg.UDPsimRx->port(), &error));
    EXPECT_TRUE(error.contains(QString("127.0.0.1:%1").arg(fg.UDPsimRx->port())))
        << error.toStdString();
}

TEST_F(FlightGearGroupTest, RelayedMissionLineGoesToTheBoardOverUdp) {
    ASSERT_TRUE(listening);
    // The relayed line is the "$MP" marker, the message type and then the payload. Index 5 is
    // therefore the second payload byte, right behind the 3. The datagram carries more trailing
    // zeros than the expected frame, so its tail is not passed on.
    QByteArray relay("$MP");
    relay += char(msg::kMissionItemWrite);
    relay += char(3);
    relay += QByteArray(16, '\0');
    relay[5] = 6;  // land
    SendToStation(relay);
    ASSERT_TRUE(test::ProcessUntil([&] { return !port.bytes.empty(); }));
    EXPECT_EQ(port.Take(),
              EncodeFrame(msg::kMissionItemWrite, {3, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(FlightGearGroupTest, LinkStatusEverySecond) {
    // Calls the receive handler directly, so that exactly 25 lines are counted with no socket
    // timing involved. The first tick shows that count and starts a new one; the second finds
    // nothing and reports the loss.
    for (int i = 0; i < 25; ++i) fg.UDPsimRxUDPRead(kExample);
    form.Timer1Timer();
    EXPECT_EQ(fg.fg_status->text(), "Link 25 pps");
    form.Timer1Timer();
    EXPECT_EQ(fg.fg_status->text(), "No Link");
}

TEST_F(FlightGearGroupTest, SetPathTakesOnlyAFlightGearDataFolder) {
    form.LoadSettings(settings);
    QTemporaryDir temp;
    const QString data = MakeDataFolder(temp);

    // The dialogs object answers the folder question with this value, in place of a user's choice.
    // The group adds the trailing slash to what it shows and stores.
    dialogs.folder = data;
    fg.Button11->click();
    EXPECT_EQ(fg.fg_path->text(), data + "/");
    EXPECT_TRUE(fg.Button12->isEnabled());
    EXPECT_TRUE(fg.Button13->isEnabled());
    EXPECT_EQ(settings.texts["FG_PATH"], (data + "/").toStdString());
    EXPECT_TRUE(dialogs.warnings.empty());

    dialogs.folder = temp.filePath("usr/share/games");  // its parent is no data folder
    fg.Button11->click();
    ASSERT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_EQ(dialogs.warnings[0], "Wrong PATH!");
    // A refused folder switches both setup buttons off, yet the stored path stays at the last good
    // one, so a wrong choice does not overwrite the setting.
    EXPECT_FALSE(fg.Button12->isEnabled());
    EXPECT_FALSE(fg.Button13->isEnabled());
    EXPECT_EQ(settings.texts["FG_PATH"], (data + "/").toStdString());

    // The text is read back rather than spelled out, because all that matters here is that
    // cancelling changes nothing and adds no second warning.
    const QString shown = fg.fg_path->text();
    dialogs.folder.clear();  // cancelled
    fg.Button11Click();
    EXPECT_EQ(fg.fg_path->text(), shown);
    EXPECT_EQ(dialogs.warnings.size(), 1u);
}

TEST_F(FlightGearGroupTest, InstallCopiesTheProtocolFile) {
    QTemporaryDir temp;
    const QString data = MakeDataFolder(temp);
    fg.SetPluginFolder(RedistFolder());
    ASSERT_TRUE(fg.ApplyPath(data + "/"));
    fg.Button12->click();
    ASSERT_EQ(dialogs.notes, std::vector<QString>{"TQ Plugin installed!"});
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(ReadAll(data + "/Protocol/talvane_sim.xml"),
              ReadAll(RedistFolder() + "/talvane_sim.xml"));

    // With the data folder still valid, only the source of the copy is missing, so this reaches
    // the copy's own error and not the path warning.
    fg.SetPluginFolder(temp.filePath("missing"));
    fg.Button12->click();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].startsWith("TQ installation error!\n"))
        << dialogs.errors[0].toStdString();

    fg.ApplyPath(temp.path());  // the button is off; the step checks again
    // Calls the handler itself, because click() does nothing on a disabled button. The temporary
    // folder's root has neither "Protocol" nor "version", so it is refused.
    fg.Button12Click();
    EXPECT_EQ(dialogs.warnings, std::vector<QString>{"Wrong PATH!"});
}

// Puts a folder of our own in front of the PATH, or in its place, for one test.
class PathScope {
public:
    // saved_ is initialised before the body runs, so it holds the old PATH and not the changed
    // one. The variable belongs to the whole process, and programs started during the test inherit
    // it.
    PathScope(const QString& folder, bool keep_the_rest) : saved_(qgetenv("PATH")) {
        qputenv("PATH", keep_the_rest ? folder.toLocal8Bit() + ":" + saved_ : folder.toLocal8Bit());
    }
    // Running this in the destructor restores the PATH even when a failed ASSERT leaves the test
    // early.
    ~PathScope() { qputenv("PATH", saved_); }

private:
    QByteArray saved_;
};

TEST_F(FlightGearGroupTest, LaunchStartsFgfsWithTheProfilesOptions) {
    QTemporaryDir temp;
    const QString data = MakeDataFolder(temp);
    fg.SetPluginFolder(RedistFolder());
    fg.ApplyPath(data + "/");
    const QString bin = temp.filePath("bin");
    QDir().mkpath(bin);
    // A stand-in that notes its arguments, one a line, and ends.
    QFile fgfs(bin + "/fgfs");
    ASSERT_TRUE(fgfs.open(QIODevice::WriteOnly));
    // "$0" is the script's own path, so the notes land beside it in bin. They are written under a
    // temporary name and then renamed, so "fgfs.args" only appears once it is complete and the
    // wait below cannot read half a list.
    fgfs.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n");
    // Closing writes the text out, and Linux refuses to execute a file that is still open for
    // writing.
    fgfs.close();
    fgfs.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The rest of the PATH stays because the script needs mv; the folder in front makes this fgfs
    // win over an installed one.
    PathScope path(bin, /*keep_the_rest=*/true);

    fg.Button13->click();
    // The streamed text is only evaluated when the check fails, and then the list has a first
    // entry to show.
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors[0].toStdString();
    ASSERT_TRUE(test::ProcessUntil([&] { return QFile::exists(bin + "/fgfs.args"); }));
    std::string profile, error;
    ASSERT_TRUE(ReadLauncherProfile(RedistFolder().toStdString(), &profile, &error));
    // The expected list comes from the same functions the setup tests cover, so this checks the
    // hand-over: every argument arrives whole, separate and in order.
    QStringList expected;
    for (const std::string& a : FlightGearArguments(profile, (data + "/").toStdString())) {
        expected.append(QString::fromStdString(a));
    }
    // The last line's newline would leave an empty piece at the end of the split, so empty parts
    // are dropped.
    EXPECT_EQ(QString::fromUtf8(ReadAll(bin + "/fgfs.args")).split('\n', Qt::SkipEmptyParts),
              expected);

    fg.SetPluginFolder(temp.filePath("missing"));
    fg.Button13Click();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].contains("talvane_sim.fgrun")) << dialogs.errors[0].toStdString();
}

TEST_F(FlightGearGroupTest, LaunchWithoutFgfsSaysSo) {
    QTemporaryDir empty;
    // The empty folder is the whole PATH, so an fgfs installed on the machine cannot be found. No
    // data folder was set either, and still the one error is about the program.
    PathScope path(empty.path(), /*keep_the_rest=*/false);
    fg.Button13Click();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0],
              "FlightGear cannot be started: the program \"fgfs\" is not on the PATH.");
}

// The protocol file we ship: well-formed, twelve values out in the bridge's
// order behind the "$FD" marker, seven control positions in.
TEST(FlightGearProtocolFile, TwelveFieldsOutSevenIn) {
    QFile file(RedistFolder() + "/talvane_sim.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString section, element;
    QStringList out_nodes, in_nodes, out_formats;
    QMap<QString, QString> separators;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The name stays set after the end tag. That does no harm, because the indentation
            // that follows is whitespace and is skipped below.
            element = xml.name().toString();
            if (element == "output" || element == "input") section = element;
        } else if (token == QXmlStreamReader::Characters && !xml.isWhitespace()) {
            const QString text = xml.text().toString();
            // section remembers which half of the file the reader is in, since both halves use the
            // same element names.
            if (element == "node") (section == "output" ? out_nodes : in_nodes).append(text);
            if (element == "format" && section == "output") out_formats.append(text);
            if (element.endsWith("_separator")) separators[section + "/" + element] = text;
        }
    }
    // atEnd() also turns true on a parse error, so the loop alone does not prove that the file was
    // read to its end.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(
        out_nodes,
        (QStringList{"/orientation/roll-rate-degps", "/orientation/pitch-rate-degps",
                     "/orientation/yaw-rate-degps", "/orientation/roll-deg",
                     "/orientation/pitch-deg", "/orientation/heading-deg", "/position/latitude-deg",
                     "/position/longitude-deg", "/position/altitude-ft", "/velocities/airspeed-kt",
                     "/velocities/groundspeed-kt", "/velocities/vertical-speed-fps"}));
    ASSERT_EQ(out_formats.size(), 12);
    // The marker is part of the first field's format, which puts it at the start of each line,
    // ahead of the roll rate.
    EXPECT_TRUE(out_formats[0].startsWith("$FD,%")) << out_formats[0].toStdString();
    EXPECT_EQ(in_nodes, (QStringList{"/controls/flight/aileron", "/controls/flight/elevator",
                                     "/controls/engines/engine/throttle", "/controls/flight/rudder",
                                     "/controls/flight/flaps", "/controls/gear/gear-down",
                                     "/controls/gear/brake-parking"}));
    EXPECT_EQ(separators["output/var_separator"], ",");
    EXPECT_EQ(separators["output/line_separator"], "newline");
    EXPECT_EQ(separators["input/var_separator"], ";");
    EXPECT_EQ(separators["input/line_separator"], "newline");
}

}  // namespace
}  // namespace sky::console
