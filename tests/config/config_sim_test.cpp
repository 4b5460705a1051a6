// The configuration window in conversation with the simulated board behind
// its "SIM" port: blocks read, written and read back, and the whole
// configuration saved to a file and restored onto a board that differs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>
#include <sstream>

#include "boardsim/sim_port.h"
#include "config/general_tab.h"
#include "config/tform3.h"
#include "link/message_types.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

// Hands the link's block events to the window. The fixture sets the pointer before it passes this
// object to the link, since neither handler checks it for null.
struct ToWindow : LinkEvents {
    TForm3* window = nullptr;
    void OnConfigBlock(uint8_t id, Payload q) override { window->OnConfigBlock(id, q); }
    void OnCameraPiece(uint8_t piece, Payload bytes) override {
        window->OnCameraPiece(piece, bytes);
    }
};

// Joins the window, the link and the simulated board. Bytes from the port go through the link's
// framing to the window, and what the tab sends goes back through the link's builder, so a test
// sees a value only after a real round trip.
class ConfigSimTest : public ::testing::Test {
protected:
    ConfigSimTest() {
        QString error;
        port.Open(&error);
        link.builder.SetPort(&port);
        link.flags.connected = true;
        // One signal may stand for more bytes than a chunk holds, so the port is read until it
        // returns 0.
        QObject::connect(&port, &LinkPort::RxChar, [this] {
            uint8_t chunk[250];
            while (const int64_t n = port.Read(chunk, sizeof chunk)) {
                link.Feed(std::span<const uint8_t>(chunk, static_cast<size_t>(n)));
            }
        });
        TConfigDialogs dialogs;
        // The dialogs are replaced by lists the tests inspect, so no click waits for a person. The
        // question is answered with the value of the member at that moment, which lets a test
        // change it later.
        dialogs.show_error = [this](const QString& text) { errors << text; };
        dialogs.show_message = [this](const QString& text) { messages << text; };
        dialogs.confirm = [this](const QString&, const QString& text) {
            questions << text;
            return answer;
        };
        // Saving and loading name the same file, so a load picks up what the test last saved or
        // edited.
        dialogs.open_path = [this] { return QString::fromStdString(path); };
        dialogs.save_path = [this] { return QString::fromStdString(path); };
        window = std::make_unique<TForm3>(link, dialogs);
        events.window = window.get();
        link.SetEvents(&events);
        tab = window->general;
    }
    // The window and the event object are destroyed before the link, so the link has to let go of
    // them first.
    ~ConfigSimTest() override { link.SetEvents(nullptr); }

    // Reads blocks 2 and 3 as "Read" does and waits until both came.
    void ReadGeneral() {
        // The counts are taken before the click, so blocks that came earlier do not satisfy the
        // wait. A failed assertion leaves this helper only; the calling test goes on.
        const uint32_t general = Reports(2), channel = Reports(3);
        tab->Button1->click();
        ASSERT_TRUE(
            test::ProcessUntil([&] { return Reports(2) > general && Reports(3) > channel; }));
    }
    // The count tells a fresh report from an old one even when the bytes are equal.
    uint32_t Reports(uint8_t id) const { return link.config.Reports({BlockFamily::kConfig, id}); }
    std::string FileText() const {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Puts the board's blocks off their saved values.
    void ChangeBoard() {
        // The tab must already be filled, because a write stops at an empty number field. Both
        // callers click "Save configuration" first, and the blocks it reads fill the tab.
        tab->spd_t->setText("60");
        tab->safealt_t->setText("150");
        tab->ComboBox10->setCurrentIndex(3);
        tab->Button2->click();
        // These blocks are sent as packets, past the controls. Channel byte 9 is the entry "C10",
        // as the list starts with "RC5" at byte 4. Nothing waits for the board here; the callers'
        // next read follows on the same link.
        for (const ConfigPacket& p :
             {ConfigCommand(block::kModeChannel, {9}), ConfigCommand(block::kTracker, Bytes(11, 7)),
              ConfigPacket{28, 12, 1, 2, 3, 4, 5, 6, 7, 8}}) {
            SendConfigPacket(link.builder, p);
        }
    }
    TConfigSnapshot BoardNow() {
        // The packets go out once, without the collector's own repeats. The wait is checked with
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        const TBlockCollector collector(link.config, SavedBlockKeys());
        for (const ConfigPacket& p : collector.Requests()) SendConfigPacket(link.builder, p);
        EXPECT_TRUE(test::ProcessUntil([&] { return collector.Complete(); }));
        return collector.Snapshot();
    }

    // Members are destroyed from last to first: the window goes before the link it was built on,
    // and the link before the port its builder writes to.
    SimPort port;
    TLink link;
    ToWindow events;
    std::unique_ptr<TForm3> window;
    GeneralTab* tab = nullptr;
    test::TempFolder folder;
    // Initialised from the folder, so it has to stay declared after it.
    std::string path = folder.File("board.qcfg");
    bool answer = true;
    QStringList errors, messages, questions;
};

TEST_F(ConfigSimTest, OpeningFillsTheGeneralTabFromTheBoard) {
    window->Open();
    ASSERT_TRUE(test::ProcessUntil([&] { return Reports(2) > 0 && Reports(3) > 0; }));
    // The simulated board's own settings.
    EXPECT_EQ(tab->spd_t->text(), "54");
    EXPECT_EQ(tab->circle_t->text(), "150");
    EXPECT_TRUE(tab->rc_lost_t->isChecked());
    EXPECT_TRUE(tab->autoland_t->isChecked());
    EXPECT_EQ(tab->ComboBox1->currentText(), "PPM");
    EXPECT_EQ(tab->safealt_t->text(), "100");
    EXPECT_EQ(tab->ComboBox10->currentText(), "Medium");
    EXPECT_EQ(tab->thrmax_t->text(), "90");
    EXPECT_EQ(tab->aspd_min->text(), "30");
    EXPECT_EQ(tab->Edit5->text(), "2200");
    EXPECT_EQ(tab->Edit16->text(), "45");
    EXPECT_EQ(tab->ComboBox3->currentText(), "RC5");

    // The mode of the active switch position, which no opening asks for.
    SendConfigPacket(link.builder, RequestConfigBlock(block::kModeSwitch));
    // Block 4 holds a switch position and its mode. Mode 2 is the third entry of the list,
    // "Stable".
    ASSERT_TRUE(test::ProcessUntil([&] { return Reports(4) > 0; }));
    EXPECT_EQ(tab->fm_sel->text(), "0");
    EXPECT_EQ(tab->ComboBox2->currentText(), "Stable");
}

TEST_F(ConfigSimTest, WrittenValuesReadBackTheSame) {
    ReadGeneral();
    // Copied, because the next report of block 2 replaces the bytes the link holds.
    const Bytes before(link.config.Get({BlockFamily::kConfig, 2}).begin(),
                       link.config.Get({BlockFamily::kConfig, 2}).end());
    tab->spd_t->setText("72");
    // The allowed range is 50 to 200, and a value outside it becomes 50, not the nearer end.
    tab->safealt_t->setText("250");  // written as 50
    tab->rc_jit_t->setChecked(true);
    tab->ComboBox11->setCurrentIndex(1);
    tab->Edit5->setText("5000");
    tab->Edit17->setText("25");
    tab->Button2->click();
    // The fields are emptied so that the values found after the next read must have come from the
    // board.
    for (QLineEdit* e : {tab->spd_t, tab->safealt_t, tab->Edit5, tab->Edit17}) e->clear();
    tab->ComboBox3->setCurrentIndex(5);
    // Setting the index from code does not emit this signal, which is what sends the channel.
    // Index 5 is "C10"; the selection is then cleared without sending anything.
    emit tab->ComboBox3->activated(5);
    tab->ComboBox3->setCurrentIndex(-1);
    ReadGeneral();
    EXPECT_EQ(tab->spd_t->text(), "72");
    EXPECT_EQ(tab->safealt_t->text(), "50");
    EXPECT_TRUE(tab->rc_jit_t->isChecked());
    EXPECT_EQ(tab->ComboBox11->currentText(), "MPXV7002DP");
    EXPECT_EQ(tab->Edit5->text(), "5000");
    EXPECT_EQ(tab->Edit17->text(), "25");
    EXPECT_EQ(tab->ComboBox3->currentText(), "C10");
    EXPECT_EQ(tab->circle_t->text(), "150");  // untouched fields keep their values

    // Writing what was read changes nothing on the board.
    const Bytes written(link.config.Get({BlockFamily::kConfig, 2}).begin(),
                        link.config.Get({BlockFamily::kConfig, 2}).end());
    // Without this check, a write that did nothing would also pass the comparison below.
    EXPECT_NE(written, before);
    tab->Button2->click();
    ReadGeneral();
    EXPECT_EQ(Bytes(link.config.Get({BlockFamily::kConfig, 2}).begin(),
                    link.config.Get({BlockFamily::kConfig, 2}).end()),
              written);
}

TEST_F(ConfigSimTest, SavedConfigurationRestoresOntoABoardThatDiffers) {
    window->SaveConfigButton->click();
    ASSERT_EQ(errors, QStringList());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("The configuration of the board was saved"))
        << messages[0].toStdString();
    const ConfigFileResult saved = ReadConfigFile(path);
    ASSERT_TRUE(saved.config.has_value()) << saved.error;
    EXPECT_EQ(saved.config->blocks.size(), ConfigBlocks().size());
    const std::string text = FileText();
    // The file holds readable fields as well as the raw bytes of whole blocks, and both forms are
    // looked for.
    for (const char* line :
         {"27/2 target_speed_kmh 54", "27/2 safe_altitude_m 100", "27/3 channel RC5",
          "block 27/10 tracker ", "block 28/3 camera_roll "}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }

    ChangeBoard();
    // Makes sure the board really differs, or the restore below would prove nothing.
    ASSERT_NE(BoardNow(), *saved.config);
    window->LoadConfigButton->click();
    ASSERT_EQ(questions.size(), 1);
    // The question names the block, the field and both values. Fields with a list show its text,
    // so vibration index 3 reads "Extreme"; blocks without named fields show their bytes in hex.
    for (const char* line : {"27/2 general, target_speed_kmh: board 60, file 54",
                             "27/2 general, safe_altitude_m: board 150, file 100",
                             "27/2 general, vibration_level: board Extreme, file Medium",
                             "27/3 mode_channel, channel: board C10, file RC5",
                             "27/10 tracker, bytes: board 0707070707070707070707",
                             "28/2 camera_tilt, bytes: board 0102030405060708"}) {
        EXPECT_TRUE(questions[0].contains(line)) << line << "\n" << questions[0].toStdString();
    }
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(messages.last(), "The configuration was restored: every block reads back as saved.");
    EXPECT_EQ(BoardNow(), *saved.config);
    EXPECT_EQ(tab->spd_t->text(), "54");  // the read-back blocks reached the tab

    // Loading it again finds nothing to do.
    window->LoadConfigButton->click();
    EXPECT_EQ(messages.last(), "The board already holds this configuration.");
    // The count is still one, so the second load ended without asking.
    EXPECT_EQ(questions.size(), 1);
}

// The board reports the mode of its active switch position only: a file
// that assigns a mode to another position is written, but does not read back.
TEST_F(ConfigSimTest, FieldsThatDoNotTakeAreReported) {
    TConfigSnapshot file = BoardNow();
    for (TSavedBlock& block : file.blocks) {
        // Position 1 with mode 5, "Return". The board goes on reporting position 0 with "Stable",
        // so both fields of this one block come back different.
        if (block.key == BlockKey{BlockFamily::kConfig, block::kModeSwitch}) block.raw = {1, 5};
    }
    ASSERT_EQ(WriteConfigFile(path, file), std::nullopt);
    window->LoadConfigButton->click();
    ASSERT_EQ(questions.size(), 1);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0],
              "The configuration was written, but 2 field(s) did not take:\n\n"
              "27/4 mode_switch, active_position: reads back 0, file 1\n"
              "27/4 mode_switch, mode: reads back Stable, file Return");
}

TEST_F(ConfigSimTest, NothingIsWrittenWithoutConfirmation) {
    window->SaveConfigButton->click();
    ChangeBoard();
    const TConfigSnapshot changed = BoardNow();
    // Refused only from here on; the load still has to read the board and ask before it can be
    // turned down.
    answer = false;
    const uint32_t sent = link.stats.packets_sent;
    window->LoadConfigButton->click();
    EXPECT_EQ(questions.size(), 1);
    // Only the requests that read the board went out.
    EXPECT_EQ(link.stats.packets_sent - sent,
              TBlockCollector(link.config, SavedBlockKeys()).Requests().size());
    EXPECT_EQ(BoardNow(), changed);
}

TEST_F(ConfigSimTest, ADamagedFileIsRefusedNamingTheLine) {
    window->SaveConfigButton->click();
    std::string text = FileText();
    const std::string field = "27/2 safe_altitude_m 100";
    const size_t at = text.find(field);
    ASSERT_NE(at, std::string::npos);
    // Old and new text have the same length. The field now contradicts the raw bytes of its block,
    // which still say 100.
    text.replace(at, field.size(), "27/2 safe_altitude_m 180");
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
    // The temporary stream closes at the end of this statement, so the load finds the complete
    // file.
    std::ofstream(path, std::ios::trunc) << text;

    const uint32_t sent = link.stats.packets_sent;
    window->LoadConfigButton->click();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].toStdString(),
              "\"" + path + "\", line " + std::to_string(line) +
                  ": safe_altitude_m of 27/2 general reads \"180\", but the block's bytes give "
                  "\"100\".\nNothing was written to the board.");
    EXPECT_EQ(link.stats.packets_sent, sent);  // not even a request
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(ConfigSimTest, WithoutTheBoardNothingIsSavedOrWritten) {
    link.flags.connected = false;
    window->SaveConfigButton->click();
    EXPECT_EQ(messages, QStringList{"The board is not connected. Nothing was saved."});
    // The folder is new for this test, so a file here could only come from the refused save.
    EXPECT_FALSE(std::ifstream(path).good());
}

}  // namespace
}  // namespace sky::console
