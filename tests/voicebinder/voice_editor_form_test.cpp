// The editor window driven through its handlers with scripted dialogs, the
// offscreen platform and SDL's dummy audio driver.
#include "voicebinder/voice_editor_form.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <sstream>

#include "platform/audio_out.h"
#include "tests/voicebinder/voice_fixture.h"
#include "voicebinder/editor_dialogs.h"
#include "voicebinder/gsm_codec.h"
#include "voicebinder/voice_cli.h"
#include "voicebinder/voice_pack.h"

namespace sky::voice {
namespace {

using test::MakeWav;
using test::TempFolder;
using test::TestSamples;

// Answers the form's dialogs from a script and records what was asked and reported, so a handler
// runs to its end without a user. A test fills answers before it calls the handler that will ask.
class ScriptedDialogs : public TEditorDialogs {
public:
    QString ChooseWav() override { return Next(); }
    QString ChoosePackToLoad() override { return Next(); }
    QString ChoosePackToSave(const QString& proposed) override {
        proposed_names.push_back(proposed);
        return Next();
    }
    bool Confirm(const QString& question) override {
        questions.push_back(question);
        return confirm;
    }
    void ShowError(const QString& message) override { errors.push_back(message); }
    void ShowWarning(const QString& message) override { warnings.push_back(message); }

    std::deque<QString> answers;  // file choices, in order; "" is a cancel
    // Stays in force for all questions until a test changes it.
    bool confirm = true;
    QStringList questions, errors, warnings, proposed_names;

private:
    // Running out of answers counts as a cancel, so an unexpected dialog does not block the test.
    QString Next() {
        if (answers.empty()) return {};
        QString a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Builds the form around a real codec and audio output with scripted dialogs. Rows are counted in
// two ways: StringGrid1SelectCell takes the column first and counts the header as row 0, while
// Cell takes the row first and starts at the first slot. The play cell of slot 3 is thus
// StringGrid1SelectCell(3, 3), and its text is Cell(2, 3).
class VoiceEditorForm : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // Opened before the form is built, so that the form finds working audio;
        // VoiceEditorWithoutAudio covers the other case.
        ASSERT_TRUE(audio.Open(&error)) << error;
        form = std::make_unique<TForm1>(codec, audio, dialogs);
        // The widgets are looked up by object name, so a renamed one comes back null and stops the
        // test at the ASSERT below. They are children of the form, and these pointers are valid
        // only while it lives.
        grid = form->findChild<QTableWidget*>("StringGrid1");
        memo = form->findChild<QPlainTextEdit*>("Memo1");
        name = form->findChild<QLineEdit*>("Edit1");
        save = form->findChild<QPushButton*>("Button3");
        ASSERT_TRUE(grid && memo && name && save);
    }
    QString Cell(int slot, int col) const { return grid->item(slot, col)->text(); }
    QStringList MemoLines() const { return memo->toPlainText().split('\n'); }
    // Builds a pack with the command line: slot 1 of 320 samples, slot 3 of 800.
    std::string CliPack(const std::string& pack_name) {
        // These recordings give 2 and 5 frames of 33 bytes, hence the sizes 66 and 165 in the
        // tests. They stay in dir, so a test can choose them again in the window.
        std::string a = dir.Write("one.wav", MakeWav(TestSamples(320)));
        std::string c = dir.Write("three.wav", MakeWav(TestSamples(800)));
        std::string list = dir.WriteText("in.list", "Path\r\n" + a + "\r\n\r\n" + c + "\r\n");
        std::vector<std::string> args = {"compile", list, pack_name, "--name", "CliPack"};
        std::ostringstream out, err;
        EXPECT_EQ(RunVoiceBinderCli(args, out, err), 0) << err.str();
        return pack_name;
    }

    TempFolder dir;
    TGsmCodec codec;
    AudioOut audio;
    ScriptedDialogs dialogs;
    // Declared after codec, audio and dialogs, so it is destroyed before the objects it was built
    // with.
    std::unique_ptr<TForm1> form;
    QTableWidget* grid = nullptr;
    QPlainTextEdit* memo = nullptr;
    QLineEdit* name = nullptr;
    QPushButton* save = nullptr;
};

TEST_F(VoiceEditorForm, StartsWithSixtyFiveSlotRows) {
    EXPECT_EQ(form->windowTitle(), "Talvane Q VoicePack Editor");
    // The 66th table entry of a pack has to be empty and gets no row.
    ASSERT_EQ(grid->rowCount(), 65);
    ASSERT_EQ(grid->columnCount(), 6);
    QStringList headers;
    for (int c = 0; c < 6; ++c) headers << grid->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, QStringList({"#", "Name", "Size", ">", "X", "Path"}));
    EXPECT_EQ(Cell(0, 0), "1");
    EXPECT_EQ(Cell(0, 1), "f_000s");
    EXPECT_EQ(Cell(64, 0), "65");
    EXPECT_EQ(Cell(64, 1), "f_ground_control");
    EXPECT_EQ(Cell(30, 3), ">");
    EXPECT_EQ(Cell(30, 4), "X");
    EXPECT_EQ(name->text(), "Project1");
    // The same limit that the command line sets for --name.
    EXPECT_EQ(name->maxLength(), 16);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(form->findChild<QCheckBox*>("CheckBox1")->text(), "Generate *.h");
    EXPECT_FALSE(form->findChild<QCheckBox*>("CheckBox1")->isChecked());
}

TEST_F(VoiceEditorForm, CommandLinePackLoadsAndPlays) {
    std::string pack = CliPack(dir.File("cli.QVPack"));
    dialogs.answers = {QString::fromStdString(pack)};
    // The name and sizes come from the pack, the paths from cli.QVPack.list beside it. An empty
    // slot shows a blank size and not 0. Save stays disabled, because loading does not count as
    // compiling.
    form->Button1Click();
    EXPECT_EQ(name->text(), "CliPack");
    EXPECT_EQ(Cell(0, 2), "66");
    EXPECT_EQ(Cell(1, 2), "");
    EXPECT_EQ(Cell(2, 2), "165");
    EXPECT_EQ(Cell(0, 5).toStdString(), dir.File("one.wav"));
    EXPECT_EQ(Cell(2, 5).toStdString(), dir.File("three.wav"));
    EXPECT_FALSE(save->isEnabled());

    form->StringGrid1SelectCell(3, 3);  // ">" of slot f_0
    EXPECT_TRUE(form->IsPlaying());
    // The window keeps handling events while the slot plays.
    QTRY_VERIFY_WITH_TIMEOUT(!form->IsPlaying(), 10000);
    // The form and the audio output must agree that the slot has ended.
    EXPECT_TRUE(audio.Finished());

    form->StringGrid1SelectCell(3, 2);  // empty slot plays nothing
    EXPECT_FALSE(form->IsPlaying());
}

TEST_F(VoiceEditorForm, CompileMatchesCommandLineAndSavesAllFiles) {
    // The reference: the same recordings under the same name, compiled by the command line. The
    // window's pack and list must equal it byte for byte.
    std::string cli_pack = CliPack(dir.File("cli.QVPack"));
    // One answer for each path cell clicked, in the order of the clicks: one.wav goes to slot 1
    // and three.wav to slot 3.
    dialogs.answers = {QString::fromStdString(dir.File("one.wav")),
                       QString::fromStdString(dir.File("three.wav"))};
    form->StringGrid1SelectCell(5, 1);
    form->StringGrid1SelectCell(5, 3);
    // The name is stored in the pack, so without the one that CliPack gives the two images would
    // differ.
    name->setText("CliPack");
    form->StringGrid1SelectCell(3, 1);  // not compiled yet: nothing plays
    EXPECT_FALSE(form->IsPlaying());
    form->Button2Click();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(Cell(0, 2), "66");
    EXPECT_EQ(Cell(2, 2), "165");
    EXPECT_EQ(MemoLines(), QStringList({"===", "Compiling sound files", "file one.wav added",
                                        "file three.wav added", "Done. 0 of 128kb used",
                                        "Voicepack size 779 bytes", "Raw data  size 1120 bytes"}));

    form->findChild<QCheckBox*>("CheckBox1")->setChecked(true);
    std::string out = dir.File("window.QVPack");
    dialogs.answers = {QString::fromStdString(out)};
    form->Button3Click();
    // The dialog is offered the pack's name without an extension, while its answer decides where
    // the files go.
    EXPECT_EQ(dialogs.proposed_names, QStringList({"CliPack"}));
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("\n").toStdString();
    EXPECT_EQ(TempFolder::Read(out), TempFolder::Read(cli_pack));
    EXPECT_EQ(TempFolder::Read(out + ".list"), TempFolder::Read(cli_pack + ".list"));
    EXPECT_TRUE(std::filesystem::exists(dir.File("CliPack.h")));
}

TEST_F(VoiceEditorForm, DeleteAndPathChangesDropTheCompiledState) {
    dialogs.answers = {QString::fromStdString(dir.Write("a.wav", MakeWav(TestSamples(400))))};
    form->StringGrid1SelectCell(5, 10);
    form->Button2Click();
    ASSERT_TRUE(save->isEnabled());

    // A delete that is declined must leave both the path and the compiled state in place.
    dialogs.confirm = false;
    form->StringGrid1SelectCell(4, 10);
    EXPECT_EQ(dialogs.questions.last(), "Delete file for \"f_7\"");
    EXPECT_FALSE(Cell(9, 5).isEmpty());
    EXPECT_TRUE(save->isEnabled());

    dialogs.confirm = true;
    form->StringGrid1SelectCell(4, 10);
    // Without its recording the compiled result no longer fits the grid, so saving is closed and
    // the slot does not play.
    EXPECT_TRUE(Cell(9, 5).isEmpty());
    EXPECT_FALSE(save->isEnabled());
    form->StringGrid1SelectCell(3, 10);
    EXPECT_FALSE(form->IsPlaying());

    form->StringGrid1SelectCell(4, 0);  // header row does nothing
    // Two questions, from the declined and the confirmed delete; the click on the header adds
    // none.
    EXPECT_EQ(dialogs.questions.size(), 2);
}

TEST_F(VoiceEditorForm, MissingRecordingStopsCompileAndDisablesSave) {
    dialogs.answers = {QString::fromStdString(dir.Write("a.wav", MakeWav(TestSamples(400))))};
    form->StringGrid1SelectCell(5, 1);
    form->Button2Click();
    ASSERT_TRUE(save->isEnabled());
    // The path stays in the grid while the file behind it goes away. The second compile must also
    // drop the result of the first: Save is disabled and the size cell is cleared.
    std::filesystem::remove(dir.File("a.wav"));
    form->Button2Click();
    EXPECT_FALSE(save->isEnabled());
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains(QString::fromStdString(dir.File("a.wav"))));
    EXPECT_EQ(MemoLines().last(), "Compiling stopped");
    EXPECT_EQ(Cell(0, 2), "");
}

TEST_F(VoiceEditorForm, DamagedPackWithoutListIsReportedAndNeverPlayed) {
    VoiceSlotTable table{};
    // One frame straight after the header. It ends at 548 + 33 = 581, the length of the file, so
    // slot 1 is in bounds and the damage is limited to slot 2.
    table[0] = {548, 33};
    table[1] = {0x00FFFFFF, 66};  // far outside
    // The name has exactly 16 characters, the longest allowed, and must come back whole.
    auto image = BuildVoicePackImage("Sixteen_Chars_16", table, std::vector<uint8_t>(33, 0xD0));
    image.resize(548 + 33);
    std::string pack = dir.Write("bad.QVPack", image);
    dialogs.answers = {QString::fromStdString(pack)};
    form->Button1Click();
    EXPECT_EQ(name->text(), "Sixteen_Chars_16");
    QStringList lines = MemoLines();
    EXPECT_TRUE(lines.contains("No list file - paths are empty"));
    EXPECT_TRUE(lines.contains("slot 2 f_00s points outside the voicepack - it cannot be played"));
    // The size from the table is shown even for a slot that cannot be played. The click is what
    // gets refused, with the reason as the new last line of the memo.
    EXPECT_EQ(Cell(1, 2), "66");
    form->StringGrid1SelectCell(3, 2);
    EXPECT_FALSE(form->IsPlaying());
    EXPECT_EQ(MemoLines().last(),
              "slot 2 f_00s points outside the voicepack - it cannot be played");

    image.resize(300);  // table cut short
    dialogs.answers = {QString::fromStdString(dir.Write("short.QVPack", image))};
    form->Button1Click();
    EXPECT_TRUE(
        MemoLines().contains("voicepack is shorter than 548 bytes - its slot table is incomplete"));
    // 300 bytes hold (300 - 20) / 8 = 35 whole entries. The entry of slot 60 would begin at byte
    // 20 + 59 * 8 = 492, so the slot is reported as missing, not as pointing outside.
    form->StringGrid1SelectCell(3, 60);
    EXPECT_EQ(MemoLines().last(),
              "slot 60 f_target is missing from the slot table - it cannot be played");
}

TEST_F(VoiceEditorForm, PartlyDamagedPackLoadsItsSoundSlotsAndListsTheRest) {
    std::string pack = CliPack(dir.File("cli.QVPack"));
    auto image = TempFolder::Read(pack);
    image[0] = 0x7F;                         // unknown format byte
    // SetPackEntry counts from 0: entry 5 is slot 6, and entry 65 is the 66th. Slot 3 is left
    // alone and has to go on working.
    test::SetPackEntry(image, 5, 548, 66);   // over slot 1's data
    test::SetPackEntry(image, 65, 746, 33);  // a filled last entry
    std::vector<std::string> problems = {
        "format byte is 127 instead of 1 - the layout is unknown",
        "slot 1 f_000s shares data with slot 6 f_3 - it cannot be played",
        "slot 6 f_3 shares data with slot 1 f_000s - it cannot be played",
        "table entry 66 holds 33 bytes, but it must be empty"};
    // Written over the compiled pack under its own name, so that cli.QVPack.list still lies beside
    // it and supplies the paths.
    dialogs.answers = {QString::fromStdString(dir.Write("cli.QVPack", image))};
    form->Button1Click();
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("\n").toStdString();
    ASSERT_EQ(dialogs.warnings.size(), 1);
    QStringList warning = dialogs.warnings[0].split('\n');
    // A heading line and the four problems, hence the i + 1 in the loop.
    ASSERT_EQ(warning.size(), 5) << dialogs.warnings[0].toStdString();
    QStringList lines = MemoLines();
    for (size_t i = 0; i < problems.size(); ++i) {
        EXPECT_EQ(warning[static_cast<int>(i) + 1].toStdString(), problems[i]);
        EXPECT_TRUE(lines.contains(QString::fromStdString(problems[i]))) << problems[i];
    }
    EXPECT_EQ(name->text(), "CliPack");
    EXPECT_EQ(Cell(2, 5).toStdString(), dir.File("three.wav"));

    form->StringGrid1SelectCell(3, 1);  // f_000s shares its data: refused
    EXPECT_FALSE(form->IsPlaying());
    // The refusal repeats the line from loading word for word.
    EXPECT_EQ(MemoLines().last().toStdString(), problems[1]);
    form->StringGrid1SelectCell(3, 3);  // f_0 is sound and plays
    EXPECT_TRUE(form->IsPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(!form->IsPlaying(), 10000);
}

TEST_F(VoiceEditorForm, FifosAndDevicesAreRefusedWithoutFreezingTheWindow) {
    std::string fifo = dir.File("fifo.QVPack");
    // Opening a FIFO that has no writer would normally block the handler and with it the window.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    dialogs.answers = {QString::fromStdString(fifo)};
    form->Button1Click();
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(
        dialogs.errors[0].endsWith("\"" + QString::fromStdString(fifo) + "\": not a regular file"))
        << dialogs.errors[0].toStdString();

    // A list beside the pack that is a FIFO, then one without its first line.
    std::string pack = CliPack(dir.File("cli.QVPack"));
    std::filesystem::remove(pack + ".list");
    ASSERT_EQ(::mkfifo((pack + ".list").c_str(), 0600), 0);
    dialogs.answers = {QString::fromStdString(pack)};
    // A list that cannot be used does not stop the load; the reason goes to the memo and the path
    // cells stay blank.
    form->Button1Click();
    EXPECT_TRUE(MemoLines().last().endsWith("not a regular file - paths are empty"))
        << MemoLines().last().toStdString();
    std::filesystem::remove(pack + ".list");
    // A path stands where "Path" is expected. The sizes still appear afterwards, since they come
    // from the pack and not from the list.
    dir.WriteText("cli.QVPack.list", dir.File("one.wav") + "\r\n");
    dialogs.answers = {QString::fromStdString(pack)};
    form->Button1Click();
    EXPECT_TRUE(MemoLines().last().endsWith(": line 1: expected \"Path\", found \"" +
                                            QString::fromStdString(dir.File("one.wav")) +
                                            "\" - paths are empty"))
        << MemoLines().last().toStdString();
    EXPECT_EQ(Cell(0, 5), "");
    EXPECT_EQ(Cell(0, 2), "66");

    dialogs.answers = {"/dev/zero"};
    form->StringGrid1SelectCell(5, 1);
    form->Button2Click();
    // One error for the FIFO and one for this compile. The two unusable lists in between were
    // reported in the memo without an error dialog.
    ASSERT_EQ(dialogs.errors.size(), 2);
    EXPECT_TRUE(dialogs.errors[1].endsWith("\"/dev/zero\": not a regular file"));
    EXPECT_EQ(MemoLines().last(), "Compiling stopped");
    EXPECT_FALSE(save->isEnabled());
}

TEST_F(VoiceEditorForm, SaveWithAFolderInTheWayWritesNothing) {
    dialogs.answers = {QString::fromStdString(dir.Write("a.wav", MakeWav(TestSamples(400))))};
    form->StringGrid1SelectCell(5, 1);
    form->Button2Click();
    form->findChild<QCheckBox*>("CheckBox1")->setChecked(true);
    // Project1 is the name the form starts with, so with the box checked the header would go to
    // Project1.h, where a folder now stands.
    std::filesystem::create_directory(dir.File("Project1.h"));
    auto names = dir.Names();
    dialogs.answers = {QString::fromStdString(dir.File("w.QVPack"))};
    form->Button3Click();
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains("it is a folder")) << dialogs.errors[0].toStdString();
    EXPECT_EQ(MemoLines().last(), dialogs.errors[0]);
    // Only the header's place is blocked, yet neither the pack nor its list may appear.
    EXPECT_EQ(dir.Names(), names);
}

// A computer without sound: SDL finds no audio output. The editor opens,
// edits, compiles and saves; only playing is off, and the window says so once.
TEST(VoiceEditorWithoutAudio, EverythingButPlayingWorks) {
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "no_such_driver", 1), 0);
    AudioOut audio;
    const bool opened = audio.Open(nullptr);
    // Set back before the ASSERT, which leaves the test at once when it fails. The variable
    // belongs to the whole process, and later tests need the dummy driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_FALSE(opened);
    TempFolder dir;
    TGsmCodec codec;
    ScriptedDialogs dialogs;
    TForm1 form(codec, audio, dialogs);
    auto* grid = form.findChild<QTableWidget*>("StringGrid1");
    auto* memo = form.findChild<QPlainTextEdit*>("Memo1");
    auto* save = form.findChild<QPushButton*>("Button3");
    EXPECT_EQ(memo->toPlainText(), "No audio output found - the slots cannot be played");
    EXPECT_FALSE(memo->toPlainText().contains("WAVE"));
    // Checks the first and the last row. Column 3, the play cell, is disabled, while the other
    // cells remain usable.
    for (int k : {0, 64}) {
        EXPECT_FALSE(grid->item(k, 3)->flags() & Qt::ItemIsEnabled) << k;
        for (int col : {0, 1, 2, 4, 5}) {
            EXPECT_TRUE(grid->item(k, col)->flags() & Qt::ItemIsEnabled) << k << " " << col;
        }
    }

    dialogs.answers = {QString::fromStdString(dir.Write("a.wav", MakeWav(TestSamples(400))))};
    form.StringGrid1SelectCell(5, 1);
    form.Button2Click();
    EXPECT_TRUE(save->isEnabled());
    // 400 samples fill 2.5 frames of 160, which are rounded up to 3, and 3 * 33 = 99 bytes. The
    // saved pack adds the 548 bytes before the sound data.
    EXPECT_EQ(grid->item(0, 2)->text(), "99");
    form.StringGrid1SelectCell(3, 1);  // the play cell does nothing
    EXPECT_FALSE(form.IsPlaying());
    dialogs.answers = {QString::fromStdString(dir.File("quiet.QVPack"))};
    form.Button3Click();
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("\n").toStdString();
    EXPECT_EQ(TempFolder::Read(dir.File("quiet.QVPack")).size(), 548u + 99u);
    form.close();
}

TEST(AudioOut, ReportsAFailedOpen) {
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "no_such_driver", 1), 0);
    AudioOut audio;
    std::string error;
    EXPECT_FALSE(audio.Open(&error));
    EXPECT_FALSE(error.empty());
    // With no device open nothing is playing, so Finished is true and a caller that waits for the
    // end does not hang. Play reports by its result that it did not start.
    EXPECT_TRUE(audio.Finished());
    EXPECT_FALSE(audio.Play(std::vector<uint8_t>(10, 128)));
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A failed attempt must not spoil the object: it can be opened later, once a driver is
    // available.
    EXPECT_TRUE(audio.Open(&error)) << error;
}

}  // namespace
}  // namespace sky::voice
