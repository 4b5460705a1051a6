// The terminal, the codepad and the Packages tab in the station against its
// in-process simulated board ("SIM"), as a user drives them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

#include "apps/skyconsole/station.h"
#include "boardsim/sim_port.h"
#include "platform/code_editor.h"
#include "platform/port_discovery.h"
#include "terminal/line_numbers_dialog.h"
#include "tests/support/pty_pair.h"
#include "tests/support/source_dir.h"
#include "tests/voicebinder/voice_fixture.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return Bytes(bytes.begin(), bytes.end());
}

class TerminalStationTest : public ::testing::Test {
protected:
    TerminalStationTest() {
        StationServices services;
        services.open_port = [this](const QString& name) -> std::unique_ptr<LinkPort> {
            if (name != kSimPortName) return nullptr;
            return MakeSimPort(sim_faults);
        };
        services.list_ports = [] { return QStringList{kSimPortName}; };
        services.show_message = [this](const QString& text) { messages << text; };
        services.ask = [](const QString&) { return true; };  // closing while the board is armed
        services.store_path = folder.filePath("tq_data").toStdString();
        services.sim_rx_port = 0;  // any free port: tests run side by side
        services.log_folder = folder.path().toStdString();
        services.image_folder = QString::fromStdString((sky::test::SourceDir() / "img").string());
        station = std::make_unique<Station>(std::move(services));
        station->Start();
    }
    ~TerminalStationTest() override { station->main_window().close(); }

    void Connect() {
        station->link_group().Button1->click();
        ASSERT_TRUE(test::ProcessUntil([&] { return station->link().flags.version_ok; }));
    }
    QWidget* Window(StationWindow id) { return station->main_window().windows().Get(id); }
    QString TerminalText() { return station->terminal().Memo1->toPlainText(); }

    QTemporaryDir folder;
    std::string sim_faults;  // the in-process board's options, read at Connect
    QStringList messages;
    std::unique_ptr<Station> station;
};

// "Terminal" shows the codepad and the terminal, the terminal in front with
// the newest text in view.
TEST_F(TerminalStationTest, TerminalButtonShowsBothWindows) {
    TForm10& terminal = station->terminal();
    EXPECT_EQ(Window(StationWindow::Terminal), &terminal);
    EXPECT_EQ(Window(StationWindow::Codepad), &station->codepad());
    EXPECT_EQ(Window(StationWindow::LineNumbers), &station->codepad().numbers_dialog());
    std::string lines;
    for (int i = 0; i < 300; ++i) lines += "line " + std::to_string(i) + "\r\n";
    terminal.OnTerminalText(Payload(reinterpret_cast<const uint8_t*>(lines.data()), lines.size()));
    terminal.Memo1->moveCursor(QTextCursor::Start);
    station->main_window().TerminalButton->click();
    EXPECT_TRUE(terminal.isVisible());
    EXPECT_TRUE(station->codepad().isVisible());
    ASSERT_TRUE(test::ProcessUntil([&] { return QApplication::activeWindow() == &terminal; }));
    EXPECT_EQ(terminal.Memo1->textCursor().position(),
              terminal.Memo1->document()->characterCount() - 1);
    EXPECT_EQ(terminal.Memo1->verticalScrollBar()->value(),
              terminal.Memo1->verticalScrollBar()->maximum());
}

TEST_F(TerminalStationTest, TerminalTalksToTheBoardsCommandLine) {
    Connect();
    station->main_window().TerminalButton->click();
    TForm10& terminal = station->terminal();
    terminal.Edit1->setText("version");
    QTest::keyClick(terminal.Edit1, Qt::Key_Return);
    ASSERT_TRUE(test::ProcessUntil([&] {
        return TerminalText().contains("Q board firmware 2.0.6088");
    })) << TerminalText().toStdString();
    terminal.Edit1->setText("help");
    terminal.Button2->click();
    ASSERT_TRUE(test::ProcessUntil(
        [&] { return TerminalText().contains("run      run the stored script"); }));
}

// A script written from the codepad comes back unchanged through "Read from
// FLASH" and through the Packages tab's "Edit...".
TEST_F(TerminalStationTest, ScriptFromTheCodepadToFlashAndBack) {
    Connect();
    TForm12& codepad = station->codepad();
    PackagesTab& packages = station->packages();
    const QString script = "10 REM Проверка\n20 PRINT \"Round trip\"\n30 END\n";
    codepad.Memo1->setPlainText(script);
    codepad.NonBreak1->trigger();
    codepad.Writetoboard1->trigger();
    EXPECT_TRUE(Window(StationWindow::AutopilotConfig)->isVisible());
    ASSERT_TRUE(test::ProcessUntil([&] { return packages.Label48->text() == "OK"; }));

    codepad.New1->trigger();
    codepad.NonBreak1->trigger();
    codepad.Readfromboard1->trigger();
    ASSERT_TRUE(test::ProcessUntil([&] { return codepad.Memo1->toPlainText() == script; }))
        << codepad.Memo1->toPlainText().toStdString();
    EXPECT_EQ(codepad.flags(), 0x0C);
    EXPECT_TRUE(codepad.NonBreak1->isChecked());

    codepad.New1->trigger();
    codepad.hide();
    packages.Button40->click();
    ASSERT_TRUE(test::ProcessUntil([&] { return codepad.isVisible(); }));
    EXPECT_EQ(codepad.Memo1->toPlainText(), script);

    // The board's own view: the opening sequence fills the information labels.
    station->main_window().Button16->click();
    ASSERT_TRUE(test::ProcessUntil([&] { return packages.Label47->text().endsWith("bytes"); }));
    EXPECT_EQ(packages.Label47->text(), QString::number(script.size() + 3 + 3) + "bytes");
    EXPECT_EQ(packages.Label44->text(), "----------");
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

// A voice pack compiled by voicebinder-cli goes to the board and comes back
// unchanged, in whole blocks.
TEST_F(TerminalStationTest, VoicePackCompiledUploadedAndDownloaded) {
    voice::test::TempFolder work;
    const std::string one =
        work.Write("one.wav", voice::test::MakeWav(voice::test::TestSamples(3200)));
    const std::string two =
        work.Write("two.wav", voice::test::MakeWav(voice::test::TestSamples(1600, 2)));
    const std::string list =
        work.WriteText("pack.list", "Path\r\n" + one + "\r\n\r\n" + two + "\r\n");
    const QString pack = QString::fromStdString(work.File("pack.QVPack"));
    QProcess cli;
    cli.start(VOICEBINDER_CLI, {"compile", QString::fromStdString(list), pack, "--name", "Trip"});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const Bytes compiled = ReadFile(pack);
    ASSERT_GT(compiled.size(), 128u);

    Connect();
    PackagesTab& packages = station->packages();
    packages.UploadVoicePack(pack);
    EXPECT_EQ(packages.Label45->text(), "Write request...");
    ASSERT_TRUE(test::ProcessUntil([&] { return packages.Label45->text() == "OK"; }));
    ASSERT_TRUE(test::ProcessUntil([&] { return packages.Label44->text().startsWith("Trip v"); }))
        << packages.Label44->text().toStdString();

    const QString back = QString::fromStdString(work.File("back.QVPack"));
    packages.DownloadVoicePack(back);
    // The file appears whole, once the last block is in.
    ASSERT_TRUE(test::ProcessUntil([&] { return QFile::exists(back); }));
    EXPECT_EQ(packages.Label45->text(), "OK");
    Bytes expected = compiled;
    expected.resize((compiled.size() + 127) / 128 * 128, 0xFF);
    EXPECT_EQ(ReadFile(back), expected);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

// The information labels follow each upload while the window stays open.
TEST_F(TerminalStationTest, InformationFollowsEachUpload) {
    Connect();
    PackagesTab& packages = station->packages();
    station->main_window().Button16->click();
    ASSERT_TRUE(test::ProcessUntil([&] {
        return packages.Label44->text() == "----------" && packages.Label47->text() != "=empty=";
    }));
    EXPECT_NE(packages.Label47->text(), "15bytes");

    // A pack of format 1 named "Trip" with no phrase filled.
    Bytes pack(3 * 128, 0);
    pack[0] = 1;
    std::copy_n("Trip", 4, pack.begin() + 2);
    QFile file(folder.filePath("trip.QVPack"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(pack.data()), qint64(pack.size()));
    file.close();
    packages.UploadVoicePack(file.fileName());
    // The information arrives while the upload is still being read back.
    ASSERT_TRUE(test::ProcessUntil([&] {
        return packages.Label44->text() == "Trip v1.0" && packages.Label45->text() == "OK";
    })) << packages.Label44->text().toStdString()
        << " " << packages.Label45->text().toStdString();

    // The flags byte, "10 PRINT 2" and CR LF, and the two closing zero bytes.
    TForm12& codepad = station->codepad();
    codepad.Memo1->setPlainText("10 PRINT 2\n");
    codepad.Writetoboard1->trigger();
    ASSERT_TRUE(test::ProcessUntil([&] {
        return packages.Label47->text() == "15bytes" && packages.Label48->text() == "OK";
    })) << packages.Label47->text().toStdString()
        << " " << packages.Label48->text().toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

// "Restart" runs the script; the board then asks for its terminal.
TEST_F(TerminalStationTest, BoardOpensTheTerminal) {
    Connect();
    EXPECT_TRUE(station->terminal().isHidden());
    station->packages().Button41->click();
    ASSERT_TRUE(test::ProcessUntil([&] { return station->terminal().isVisible(); }));
    ASSERT_TRUE(test::ProcessUntil(
        [&] { return TerminalText().contains("Hello from the simulated board"); }));
}

// The board goes silent half-way (here: the port is closed): the read
// request goes out again each second on the station's timer, and after the
// third try the download ends naming what was lost; no file appears.
TEST_F(TerminalStationTest, SilentBoardDuringADownload) {
    Connect();
    const QString path = folder.filePath("silent.QVPack");
    station->packages().DownloadVoicePack(path);
    station->link_group().Button1->click();  // disconnect before the board answers
    ASSERT_FALSE(station->link().flags.connected);
    ASSERT_TRUE(test::ProcessUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages, QStringList{"The board did not answer the read request (asked 3 times). "
                                    "The voice pack download stopped and nothing was written."});
    EXPECT_FALSE(QFile::exists(path));
}

// A board that changes what it receives (with good checks) never has its
// upload reported "OK": the read-back, or the board's silence, tells.
TEST_F(TerminalStationTest, UploadOverACorruptingLinkIsNeverOk) {
    sim_faults = "--corrupt-received-every 3";
    Connect();
    PackagesTab& packages = station->packages();
    EXPECT_TRUE(packages.VerifyUpload->isChecked());
    QTemporaryDir work;
    const QString path = work.filePath("pack.QVPack");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray bytes(1000, '\0');
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    file.write(bytes);
    file.close();
    packages.UploadVoicePack(path);
    auto ended = [&] {
        return packages.Label45->text() == "Failed" || packages.Label45->text() == "OK";
    };
    // The board may stay silent for 5 s before the station gives up.
    if (!test::ProcessUntil(ended)) {
        ASSERT_TRUE(test::ProcessUntil(ended)) << packages.Label45->text().toStdString();
    }
    EXPECT_EQ(packages.Label45->text(), "Failed");
    ASSERT_TRUE(test::ProcessUntil([&] { return !messages.isEmpty(); }));
    const QString& said = messages.last();
    EXPECT_TRUE(said.startsWith("The board holds different data from byte ") ||
                said.contains("may now be empty") || said.contains("reading it back failed"))
        << said.toStdString();
}

// The board's flash areas kept in files of the test's folder: what it holds,
// and what it saved after each upload it took.
struct BoardImages {
    explicit BoardImages(const QTemporaryDir& folder)
        : voice(folder.filePath("board-voice.bin")), script(folder.filePath("board-script.bin")) {}
    std::string Options(const std::string& faults) const {
        return faults + " --voice-image " + voice.toStdString() + " --script-image " +
               script.toStdString();
    }
    QString voice, script;
};

void WriteFile(const QString& path, const Bytes& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// Like ProcessUntil, for transfers that wait a second for each lost answer.
bool Within(int seconds, const std::function<bool()>& done) {
    for (int waited = 0; waited < seconds; waited += 10) {
        if (test::ProcessUntil(done)) return true;
    }
    return false;
}

// Over a board that misreads every 7th request and answers with another
// block, the windows' downloads are the board's own: "Read from FLASH" loads
// its script into the codepad, "Download..." writes its voice pack, and
// nothing is said to have failed.
TEST_F(TerminalStationTest, DownloadsOverABoardThatMisreadsRequestsAreTheBoardsOwn) {
    const BoardImages board(folder);
    std::string text;
    for (int line = 10; text.size() < 1600; line += 10) {
        text +=
            std::to_string(line) + " PRINT \"" + std::string(24, char('A' + line % 26)) + "\"\r\n";
    }
    Bytes script{0x0B};
    script.insert(script.end(), text.begin(), text.end());
    script.insert(script.end(), {0, 0});
    WriteFile(board.script, script);
    Bytes pack(1700);
    for (size_t i = 0; i < pack.size(); ++i) pack[i] = uint8_t(i * 13 + 1);
    WriteFile(board.voice, pack);
    sim_faults = board.Options("--corrupt-received-every 7");
    Connect();

    TForm12& codepad = station->codepad();
    codepad.Readfromboard1->trigger();
    QString expected = QString::fromStdString(text);
    expected.replace("\r\n", "\n");
    ASSERT_TRUE(Within(30, [&] { return codepad.Memo1->toPlainText() == expected; }))
        << codepad.Memo1->toPlainText().toStdString();

    const QString back = folder.filePath("back.QVPack");
    station->packages().DownloadVoicePack(back);
    ASSERT_TRUE(Within(30, [&] { return QFile::exists(back); }));
    pack.resize(14 * 128, 0xFF);
    EXPECT_EQ(ReadFile(back), pack);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

// Frames lost both ways are sent again on the station's timer: a voice pack
// goes up, reads back equal, and is what the board saved.
TEST_F(TerminalStationTest, UploadOverALossyLinkIsVerified) {
    const BoardImages board(folder);
    sim_faults = board.Options("--drop-received-every 9 --drop-every 11");
    Connect();
    Bytes pack(3000);
    for (size_t i = 0; i < pack.size(); ++i) pack[i] = uint8_t(i * 7 + 3);
    const QString path = folder.filePath("pack.QVPack");
    WriteFile(path, pack);
    PackagesTab& packages = station->packages();
    packages.UploadVoicePack(path);
    ASSERT_TRUE(Within(40, [&] {
        return packages.Label45->text() == "OK" || packages.Label45->text() == "Failed";
    }));
    EXPECT_EQ(packages.Label45->text(), "OK") << messages.join("; ").toStdString();
    pack.resize(24 * 128, 0xFF);
    EXPECT_EQ(ReadFile(board.voice), pack);
}

// An erased area is said to be empty; the codepad keeps its text.
TEST_F(TerminalStationTest, AnEmptyScriptAreaIsSaid) {
    const BoardImages board(folder);
    WriteFile(board.script, {});
    sim_faults = board.Options("");
    Connect();
    TForm12& codepad = station->codepad();
    codepad.Memo1->setPlainText("10 END\n");
    codepad.Readfromboard1->trigger();
    ASSERT_TRUE(test::ProcessUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages, QStringList{"The board's script area is empty; nothing was written."});
    EXPECT_EQ(codepad.Memo1->toPlainText(), "10 END\n");
}

}  // namespace
}  // namespace sky::console
