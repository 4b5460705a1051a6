// The "Custom Airframe" tab: what it sends, how it shows the board's record,
// its refusals, presets and files; and against the simulated board a record
// written reads back identical and a saved file loads back identical.
#include "config/airframe_tab.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <filesystem>
#include <fstream>

#include "config/airframe_file.h"
#include "config/airframe_presets.h"
#include "link/message_types.h"
#include "tests/config/airframe_tab_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

using test::Bytes;

// The tests work the tab through its widgets and then look at three places: the record kept in
// link.config, the frames caught by the port, and the counters and messages of the hooks and
// dialogs. A record is 86 bytes: the name in 0 to 9, the choices for In 5 to In 8 in 11, the trims
// in 12 to 19, the neutral settings in 20 and 21, and the 8 by 8 matrix from 22, row by row.
// Frames leave the port only through Take or Converse, so an empty port means that nothing was
// sent since.
constexpr BlockKey kAirframeKey{BlockFamily::kConfig, block::kAirframe};
constexpr BlockKey kBoardConfigKey{BlockFamily::kBoardConfig, 0};

// The index is the position in the preset box too, so the result can be compared with what
// LoadPreset stores. It has to name an existing preset, because the pointer is dereferenced
// unchecked.
Bytes PresetImage(int index) {
    const TAirframeBytes bytes = EncodeAirframe(*AirframePreset(index));
    return Bytes(bytes.begin(), bytes.end());
}

// The block id comes first in the payload, then the contents. Both directions use this form, so it
// serves as the expected frame and as the board's reply.
Bytes ConfigFrame(uint8_t id, const Bytes& bytes) {
    Bytes payload = {id};
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    return EncodeFrame(msg::kConfigBlock, payload);
}

// Stands in for the main window and the file dialogs around one tab. The base class holds the link
// and the context, so they exist before the tab is built and outlive it.
class AirframeTabTest : public ::testing::Test, protected test::TabFixture {
protected:
    AirframeTabTest() {
        TBoardConfigHooks hooks;
        // The call is counted before it can fail, so a test can tell a refused save from one that
        // never asked. On failure the stored board configuration stays as it was.
        hooks.take_controls = [this] {
            ++takes;
            if (!gains_valid) return false;
            std::copy(controls.begin(), controls.end(), link.config.Edit(kBoardConfigKey).begin());
            return true;
        };
        hooks.show_block = [this] { ++shows; };
        hooks.write = [this] { ++writes; };
        TAirframeDialogs dialogs;
        // Both paths start empty, which the tab takes as a cancelled dialog.
        dialogs.open_path = [this] { return open_path; };
        dialogs.save_path = [this] { return save_path; };
        dialogs.show_message = [this](const QString& text) { messages << text; };
        tab = std::make_unique<AirframeTab>(context, hooks, dialogs);
        Attach(tab.get());
    }

    Bytes Record() const {
        const auto bytes = link.config.Get(kAirframeKey);
        return Bytes(bytes.begin(), bytes.end());
    }
    Bytes BoardConfig() const {
        const auto bytes = link.config.Get(kBoardConfigKey);
        return Bytes(bytes.begin(), bytes.end());
    }
    // Row m is the motor and column i the input, both from 0. The item must exist.
    QString Cell(int m, int i) const { return tab->StringGrid1->item(m, i)->text(); }
    void SetCell(int m, int i, const char* text) { tab->StringGrid1->item(m, i)->setText(text); }
    // Choosing an entry is not enough; the record changes on the click.
    void LoadPreset(int index) {
        tab->cf_preset->setCurrentIndex(index);
        tab->cf_preset_load->click();
    }
    // A file that cannot be opened gives an empty result.
    Bytes FileBytes(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // The temporary stream closes the file at the end of the statement, so the tab can open it
    // right away.
    void WriteFile(const std::string& path, const Bytes& bytes) const {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::unique_ptr<AirframeTab> tab;
    QString open_path, save_path;
    QStringList messages;
    // The six bytes that a saved file carries after the 86 of the record.
    std::array<uint8_t, 6> controls = {0x0B, 150, 29, 100, 1, 0};
    bool gains_valid = true;
    int takes = 0, shows = 0, writes = 0;
    sky::test::TempFolder folder;
};

TEST_F(AirframeTabTest, FormDefaultsUntilTheFirstRefresh) {
    EXPECT_EQ(tab->MaskEdit1->text(), "MyModel1  ");
    EXPECT_EQ(tab->RadioGroup1->checkedId(), 0);
    EXPECT_EQ(tab->StringGrid1->horizontalHeaderItem(0)->text(), "");
    // No preset is selected at first, so a click on the load button has nothing to load.
    EXPECT_EQ(tab->cf_preset->currentIndex(), -1);
    EXPECT_EQ(tab->cf_preset->count(), kAirframePresetCount);
    for (int m = 0; m < 8; ++m) {
        EXPECT_EQ(tab->cf_trim[m]->value(), 0);
        EXPECT_EQ(tab->cf_nt[m]->value(), 0);
    }
    EXPECT_EQ(tab->OpeningRequests(), (std::vector<ConfigPacket>{{155, 60}}));
}

TEST_F(AirframeTabTest, BoardsRecordFillsTheWholeTab) {
    tab->Button15->click();
    EXPECT_EQ(port.Take(), EncodeFrame(msg::kRequestConfigBlock, {block::kAirframe}));

    Bytes record = PresetImage(11);  // Hexa X
    // The name field holds ten bytes padded with blanks. Each Cyrillic letter is one byte in code
    // page 1251, and the tab has to show it as the Unicode text expected below.
    const Bytes name = {0xCA, 0xE2, 0xE0, 0xE4, 0xF0, 0xEE, '6', ' ', ' ', ' '};
    std::copy(name.begin(), name.end(), record.begin());
    // Two bits for each input, the lowest pair for In 5. The pairs read 0, 1, 2, 3 from the
    // bottom, so the box of input k shows entry k.
    record[11] = 0b11'10'01'00;  // In 5 RC, In 6 camera, In 7 flaps, In 8 script
    // Trims are signed bytes: 0x88 is 136, and 136 - 256 = -120.
    record[12] = 0x88;           // trim M1 -120
    // Byte 19 is the last trim, that of M8.
    record[19] = 100;
    // Two bits for each motor, M1 lowest: 0x46 is 01 00 01 10, which gives 2, 1, 0, 1 for M1 to
    // M4. Byte 21 holds M5 to M8 in the same way.
    record[20] = 0x46;  // M1 high, M2 middle, M4 middle
    link.Feed(ConfigFrame(block::kAirframe, record));

    EXPECT_EQ(Record(), record);
    EXPECT_EQ(tab->StringGrid1->horizontalHeaderItem(2)->text(), "THR");
    EXPECT_EQ(tab->StringGrid1->horizontalHeaderItem(7)->text(), "In 8");
    EXPECT_EQ(Cell(0, 0), "50");
    EXPECT_EQ(Cell(1, 1), "-87");
    EXPECT_EQ(Cell(0, 4), "");  // a zero coefficient is an empty cell
    EXPECT_EQ(tab->MaskEdit1->text(), QString::fromUtf8("Квадро6   "));
    EXPECT_EQ(tab->RadioGroup1->checkedId(), 1);
    EXPECT_TRUE(tab->CheckBox4->isChecked());
    EXPECT_TRUE(tab->CheckBox5->isChecked());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(tab->cf_ap[k]->currentIndex(), k);
    EXPECT_EQ(tab->cf_trim[0]->value(), -120);
    EXPECT_EQ(tab->cf_trim[7]->value(), 100);
    const int neutral[] = {2, 1, 0, 1, 0, 0, 0, 0};
    for (int m = 0; m < 8; ++m) EXPECT_EQ(tab->cf_nt[m]->value(), neutral[m]) << m;
    // Filling the widgets from a record must not send anything back to the board.
    EXPECT_TRUE(port.bytes.empty());
}

TEST_F(AirframeTabTest, WriteSendsTheRecordThenTheBoardConfiguration) {
    LoadPreset(6);  // Quad X
    EXPECT_TRUE(port.bytes.empty());
    // The three cells cover a negative number, a zero and a number with a leading blank, which is
    // accepted.
    SetCell(0, 0, "-120");
    SetCell(0, 1, "0");
    SetCell(2, 3, " 7");
    tab->MaskEdit1->setText(QString::fromUtf8("Квад X"));
    tab->cf_trim[2]->setValue(-5);
    tab->cf_nt[7]->setValue(2);
    tab->Button16->click();

    Bytes expected = PresetImage(6);
    // Four letters turned to blanks and the typed blank make five, then the X, then four blanks of
    // padding fill the ten bytes.
    std::copy_n("     X    ", 10, expected.begin());  // characters beyond 0x80 become blanks
    // Byte 14 is the trim of M3: -5 + 256 = 251, or 0xFB.
    expected[14] = 0xFB;
    // M8 has the top two bits of byte 21, so the value 2 becomes 2 << 6 = 0x80.
    expected[21] = 0x80;
    expected[22] = 0x88;
    expected[23] = 0;
    // Row 2, column 3 of the matrix: 22 + 2 * 8 + 3 = 41.
    expected[22 + 16 + 3] = 7;
    EXPECT_EQ(Record(), expected);
    // The port holds this single frame, because the board configuration goes out through the write
    // hook, which here only counts.
    EXPECT_EQ(port.Take(), ConfigFrame(block::kAirframe, expected));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(Cell(0, 0), "-120");
    EXPECT_EQ(Cell(0, 1), "");  // the 0 is cleared by the write
}

TEST_F(AirframeTabTest, NoWholeNumberInTheMatrixBlocksWriteTrimsAndSave) {
    LoadPreset(0);
    const Bytes before = Record();
    save_path = QString::fromStdString(folder.File("m.airframe"));
    for (const char* bad : {"1.5", "abc"}) {
        SetCell(3, 5, bad);
        // The zero is cleared although the write is refused and the bad cell lies in an earlier
        // row, so the clean-up covers the whole matrix and does not stop at the first bad cell.
        SetCell(4, 4, "0");
        // A changed trim would show in the record if a refused button had stored anything.
        tab->cf_trim[0]->setValue(9);
        for (QPushButton* button : {tab->Button16, tab->Button17, tab->Button13}) {
            messages.clear();
            button->click();
            EXPECT_EQ(messages, QStringList{"Invalid chars in the matrix !"}) << bad;
            // The bad text stays in its cell for the user to correct.
            EXPECT_EQ(Cell(3, 5), bad);
            EXPECT_EQ(Cell(4, 4), "");
        }
    }
    EXPECT_TRUE(port.bytes.empty());
    EXPECT_EQ(Record(), before);
    // Neither counter can go below zero, so a sum of 0 means both are 0: the matrix is checked
    // before the main window is asked for its controls.
    EXPECT_EQ(writes + takes, 0);
    EXPECT_FALSE(std::filesystem::exists(folder.File("m.airframe")));
}

TEST_F(AirframeTabTest, TrimsAloneTravelAsBlock69) {
    LoadPreset(6);
    // The expected frame holds them as signed bytes, for example -127 as 0x81 and -50 as 0xCE.
    const int trims[] = {-127, 127, 0, 1, -1, 50, -50, 3};
    for (int m = 0; m < 8; ++m) tab->cf_trim[m]->setValue(trims[m]);
    tab->Button17->click();
    EXPECT_EQ(port.Take(),
              ConfigFrame(block::kAirframeTrims, {0x81, 0x7F, 0, 1, 0xFF, 50, 0xCE, 3}));
    EXPECT_EQ(writes, 0);

    tab->Button12->click();
    EXPECT_EQ(port.Take(), EncodeFrame(msg::kRequestConfigBlock, {block::kAirframeTrims}));
    // The reply redraws the whole tab from the record: unsaved edits go.
    SetCell(0, 0, "33");
    tab->MaskEdit1->setText("edited");
    // The eight bytes replace bytes 12 to 19 of the record and leave the rest alone; 0xF8 is -8.
    link.Feed(ConfigFrame(block::kAirframeTrims, {1, 2, 3, 4, 5, 6, 7, 0xF8}));
    for (int m = 0; m < 8; ++m) EXPECT_EQ(tab->cf_trim[m]->value(), m == 7 ? -8 : m + 1);
    EXPECT_EQ(Cell(0, 0), "100");
    EXPECT_EQ(tab->MaskEdit1->text(), "QuadX     ");
    // One copy is kept because Record returns a new vector at each call, and the two iterators
    // below must belong to the same one.
    const Bytes record = Record();
    EXPECT_EQ(Bytes(record.begin() + 12, record.begin() + 20), (Bytes{1, 2, 3, 4, 5, 6, 7, 0xF8}));
}

TEST_F(AirframeTabTest, PresetLoadReplacesTheRecordAndSendsNothing) {
    link.Feed(ConfigFrame(block::kAirframe, PresetImage(0)));
    tab->cf_preset_load->click();  // nothing selected: nothing happens
    EXPECT_EQ(Record(), PresetImage(0));

    LoadPreset(14);  // "Octo X"
    EXPECT_EQ(Record(), PresetImage(14));
    // This preset carries the name "Empty" and a matrix of zeros, and zeros are shown as empty
    // cells.
    EXPECT_EQ(tab->MaskEdit1->text(), "Empty     ");
    for (int m = 0; m < 8; ++m) {
        for (int i = 0; i < 8; ++i) EXPECT_EQ(Cell(m, i), "");
    }
    EXPECT_EQ(tab->RadioGroup1->checkedId(), 1);
    EXPECT_TRUE(tab->CheckBox4->isChecked());
    EXPECT_TRUE(tab->CheckBox5->isChecked());
    EXPECT_TRUE(port.bytes.empty());
}

TEST_F(AirframeTabTest, SaveWritesRecordAndBoardConfigurationLoadRestoresBoth) {
    LoadPreset(11);
    save_path = QString::fromStdString(folder.File("hexa.airframe"));
    tab->Button13->click();
    EXPECT_EQ(takes, 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    // The file is the record followed directly by the board configuration, 86 + 6 = 92 bytes, with
    // no header.
    Bytes file = PresetImage(11);
    file.insert(file.end(), controls.begin(), controls.end());
    EXPECT_EQ(FileBytes(save_path.toStdString()), file);

    // Cancelled dialogs do nothing.
    save_path.clear();
    // open_path has not been set yet, so both dialogs count as cancelled. The unchanged count
    // shows that the path is asked for before the main window's controls are taken.
    tab->Button13->click();
    tab->Button14->click();
    EXPECT_EQ(takes, 1);

    LoadPreset(0);
    // Both parts are changed first, so a match after the load can only come from the file.
    link.config.Edit(kBoardConfigKey)[1] = 77;
    open_path = QString::fromStdString(folder.File("hexa.airframe"));
    tab->Button14->click();
    EXPECT_EQ(Record(), PresetImage(11));
    EXPECT_EQ(BoardConfig(), Bytes(controls.begin(), controls.end()));
    // The main window is told once to show the loaded board configuration.
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(tab->MaskEdit1->text(), "HexaX     ");
    EXPECT_TRUE(port.bytes.empty());  // nothing is sent
}

TEST_F(AirframeTabTest, BadGainOfTheMainWindowStopsTheSave) {
    gains_valid = false;
    save_path = QString::fromStdString(folder.File("x.airframe"));
    tab->Button13->click();
    // The main window was asked and refused, and the save ended before a file was created.
    EXPECT_EQ(takes, 1);
    EXPECT_FALSE(std::filesystem::exists(save_path.toStdString()));
}

TEST_F(AirframeTabTest, WrongSizeOrUnopenableFileChangesNothing) {
    LoadPreset(5);
    link.config.Edit(kBoardConfigKey)[0] = 9;
    SetCell(7, 7, "12");  // an unsaved edit stays too
    const Bytes record = Record(), board = BoardConfig();
    const std::pair<std::string, std::string> cases[] = {
        {"short.airframe", "Invalid file version!"},
        {"long.airframe", "Invalid file version!"},
        {"missing.airframe", "File open error!"},
    };
    // One byte less and one byte more than the 92 of a valid file.
    WriteFile(folder.File("short.airframe"), Bytes(91, 1));
    WriteFile(folder.File("long.airframe"), Bytes(93, 1));
    for (const auto& [name, text] : cases) {
        messages.clear();
        open_path = QString::fromStdString(folder.File(name));
        tab->Button14->click();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(QString::fromStdString(text))) << name;
        EXPECT_EQ(Record(), record);
        EXPECT_EQ(BoardConfig(), board);
        // The tab is not redrawn after a failed load, or the unsaved cell would be lost.
        EXPECT_EQ(Cell(7, 7), "12");
    }
    EXPECT_EQ(shows, 0);
}

TEST_F(AirframeTabTest, FailedSaveIsReportedAndKeepsTheOldFile) {
    const std::string path = folder.File("old.airframe");
    const Bytes old(92, 0x5A);
    WriteFile(path, old);
    save_path = QString::fromStdString(path);
    LoadPreset(16);
    {
        // The limit of 40 bytes lies below the 92 to be written, so the save fails partway. The
        // braces end the limit before the results are checked.
        sky::test::FileSizeLimit limit(40);
        tab->Button13->click();
    }
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Cannot write file")) << messages[0].toStdString();
    // A failed save must not cut short or partly overwrite the file that was there before.
    EXPECT_EQ(FileBytes(path), old);
}

TEST_F(AirframeTabTest, WrittenRecordReadsBackIdenticalFromTheBoard) {
    LoadPreset(13);  // Y6
    SetCell(6, 7, "-120");
    tab->MaskEdit1->setText("Y6 test");
    tab->cf_ap[2]->setCurrentIndex(2);
    tab->cf_trim[5]->setValue(-17);
    tab->cf_nt[6]->setValue(1);
    tab->CheckBox4->setChecked(false);
    tab->Button16->click();
    // Kept from the station's own record after Write, to compare with what the board returns
    // later.
    const Bytes written = Record();
    Converse();

    // Without this the old record would still be in place, and the comparison would pass even if
    // the board never answered.
    LoadPreset(0);  // the station forgets it
    tab->Button15->click();
    Converse();
    EXPECT_EQ(Record(), written);
    EXPECT_EQ(Cell(6, 7), "-120");
    EXPECT_EQ(tab->MaskEdit1->text(), "Y6 test   ");

    // Trims alone, too.
    tab->cf_trim[0]->setValue(44);
    tab->Button17->click();
    Converse();
    // The box is set to another value so that the 44 has to come back from the board.
    tab->cf_trim[0]->setValue(0);
    tab->Button12->click();
    Converse();
    EXPECT_EQ(tab->cf_trim[0]->value(), 44);
}

TEST_F(AirframeTabTest, FileSavedFromTheBoardsRecordLoadsBackIdentical) {
    tab->Button15->click();
    Converse();
    const Bytes from_board = Record();
    // An all-zero record would make the comparison after the round trip say little.
    ASSERT_NE(from_board, Bytes(86, 0));
    save_path = QString::fromStdString(folder.File("board.airframe"));
    tab->Button13->click();

    // Another record takes the place of the board's, so the load has something to restore.
    LoadPreset(9);
    open_path = save_path;
    tab->Button14->click();
    EXPECT_EQ(Record(), from_board);
    Bytes file = from_board;
    file.insert(file.end(), controls.begin(), controls.end());
    EXPECT_EQ(FileBytes(save_path.toStdString()), file);
}

}  // namespace
}  // namespace sky::console
