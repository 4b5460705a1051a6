// The Packages tab: its labels, the transfers its buttons start, and the
// voice pack editor it starts.
#include "terminal/packages_tab.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "link/message_types.h"
#include "tests/support/memory_settings.h"
#include "tests/support/packet_log.h"
#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

// The transfer's texts go to the tab, as the station passes them on.
struct TabEvents : FlashTransferEvents {
    // Has to be set before the transfer reports any text, because the handlers use it unchecked.
    // It cannot be given at construction: the tab needs the transfer, and the transfer needs these
    // events.
    PackagesTab* tab = nullptr;
    QStringList stops;
    void OnInfoText(FlashArea area, const std::string& text) override {
        tab->ShowInfo(area, QString::fromStdString(text));
    }
    void OnProgressText(FlashArea area, const std::string& text) override {
        tab->ShowProgress(area, QString::fromStdString(text));
    }
    void OnTransferStopped(FlashArea, const std::string& message) override {
        stops << QString::fromStdString(message);
    }
};

// Wires a real transfer between a packet log and the tab. Tests play the board by passing its
// answers to flash.OnFlashArea() and read what was sent from port. The dialog lambdas read the
// fixture's members at the moment of the click, so a test picks a path or an error by setting a
// member first. tab is declared last and so destroyed first, while the transfer it uses still
// exists.
class PackagesTabTest : public ::testing::Test {
protected:
    PackagesTabTest() {
        builder.SetPort(&port);
        TPackagesDialogs dialogs;
        dialogs.open_path = [this] { return open_path; };
        dialogs.save_path = [this] { return save_path; };
        dialogs.show_message = [this](const QString& text) { messages << text; };
        dialogs.start_editor = [this] {
            ++editor_starts;
            return editor_error;
        };
        tab = std::make_unique<PackagesTab>(flash, dialogs);
        events.tab = tab.get();
    }
    std::string WriteFile(const std::string& name, const Bytes& bytes) {
        const std::string path = folder.File(name);
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // its path is handed out.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    TLinkStats stats;
    test::PacketLog port;
    TPacketBuilder builder{stats};
    TabEvents events;
    TFlashTransfer flash{builder, events, [] { return uint64_t{0}; }};
    QString open_path, save_path, editor_error;
    QStringList messages;
    int editor_starts = 0;
    test::TempFolder folder;
    std::unique_ptr<PackagesTab> tab;
};

TEST_F(PackagesTabTest, LabelsAndButtons) {
    EXPECT_EQ(tab->Label44->text(), "=empty=");
    EXPECT_EQ(tab->Label45->text(), "-");
    EXPECT_EQ(tab->Label47->text(), "=empty=");
    EXPECT_EQ(tab->Label48->text(), "-");
    const std::pair<QPushButton*, const char*> buttons[] = {{tab->Button38, "Download..."},
                                                            {tab->Button39, "Upload..."},
                                                            {tab->BitBtn1, "VoicePack Editor"},
                                                            {tab->Button40, "Edit..."},
                                                            {tab->Button41, "Restart"}};
    for (const auto& [button, caption] : buttons) EXPECT_EQ(button->text(), caption);
}

// "Verify after writing" is on at first, kept in the settings, and every
// change reaches whoever checks uploads.
TEST_F(PackagesTabTest, VerifyAfterWritingIsKeptInTheSettings) {
    EXPECT_EQ(tab->VerifyUpload->text(), "Verify after writing");
    EXPECT_TRUE(tab->VerifyUpload->isChecked());
    std::vector<bool> changes;
    QObject::connect(tab.get(), &PackagesTab::VerifyChanged,
                     [&](bool verify) { changes.push_back(verify); });
    test::MemorySettings settings;
    // The store is empty here: loading has to leave the box checked, write the 1 back and send the
    // signal even though the box did not change. The default of -1 below would reveal a missing
    // key.
    tab->LoadVerifySetting(settings);
    EXPECT_TRUE(tab->VerifyUpload->isChecked());
    EXPECT_EQ(settings.LoadInt(kVerifyUploadKey, -1), 1);
    ASSERT_FALSE(changes.empty());
    EXPECT_TRUE(changes.back());

    tab->VerifyUpload->click();
    EXPECT_FALSE(changes.back());
    tab->SaveVerifySetting(settings);
    // A second tab on the same settings acts as the next program start. Its own default is
    // checked, so only the stored value can clear the box.
    PackagesTab later(flash);
    later.LoadVerifySetting(settings);
    EXPECT_FALSE(later.VerifyUpload->isChecked());
}

// The opening sequence asks for both areas; a board without a voice pack
// shows "----------".
TEST_F(PackagesTabTest, InformationFromTheBoard) {
    tab->RequestAreaInfo();
    EXPECT_EQ(port.packets, (std::vector<Bytes>{{msg::kVoiceArea, 0}, {msg::kScriptArea, 0}}));
    // Each answer starts with 128. For the voice area a 255 behind it means no pack; for the
    // script area the length ends in the last byte, 95 here.
    flash.OnFlashArea(msg::kVoiceArea, Bytes{128, 255});
    flash.OnFlashArea(msg::kScriptArea, Bytes{128, 0, 0, 0, 95});
    EXPECT_EQ(tab->Label44->text(), "----------");
    EXPECT_EQ(tab->Label47->text(), "95bytes");
}

TEST_F(PackagesTabTest, CancelledDialogsSendNothing) {
    tab->Button38->click();
    tab->Button39->click();
    EXPECT_TRUE(port.packets.empty());
    EXPECT_EQ(tab->Label45->text(), "-");
}

TEST_F(PackagesTabTest, ScriptButtons) {
    // "Edit..." sends 3, the same read request that "Download..." uses for the voice area, and
    // "Restart" sends 5. The 255, 255 stand where an upload packet carries its block number.
    tab->Button40->click();
    tab->Button41->click();
    EXPECT_EQ(port.packets, (std::vector<Bytes>{{msg::kScriptArea, 3, 255, 255},
                                                {msg::kScriptArea, 5, 255, 255}}));
}

// Seven whole blocks and one with 104 file bytes and 24 bytes of 0xFF.
TEST_F(PackagesTabTest, UploadOfA1000ByteFile) {
    Bytes file(1000);
    for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 13);
    open_path = QString::fromStdString(WriteFile("pack.QVPack", file));
    tab->Button39->click();
    EXPECT_EQ(tab->Label45->text(), "Write request...");
    ASSERT_EQ(port.Take().at(1), 1);
    flash.OnFlashArea(msg::kVoiceArea, Bytes{129});
    Bytes stored;
    // The board's 129 lets the first block go and each 130 the next, so one block is under way at
    // a time. A packet has 4 header bytes, the block number ending in packet[3], and 128 data
    // bytes; 8 x 128 = 1024, of which 1000 are the file.
    for (int block = 0; block < 8; ++block) {
        const Bytes packet = port.Take();
        ASSERT_EQ(packet.size(), 4u + 128);
        EXPECT_EQ(packet[3], block);
        stored.insert(stored.end(), packet.begin() + 4, packet.end());
        flash.OnFlashArea(msg::kVoiceArea, Bytes{130});
    }
    // The last 130 brings out two packets together: the end marker, 2 with 255, 255, and an
    // information request. The label stays at 100% until the answer to that request arrives.
    EXPECT_EQ(port.Take(), (Bytes{msg::kVoiceArea, 2, 255, 255}));
    // The board's information after the end marker says it holds a pack.
    EXPECT_EQ(port.Take(), (Bytes{msg::kVoiceArea, 0}));
    EXPECT_EQ(tab->Label45->text(), "100%");
    flash.OnFlashArea(msg::kVoiceArea, Bytes{128, 1, 0, 'Q', 0});
    EXPECT_EQ(tab->Label45->text(), "OK");
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 1000), file);
    EXPECT_EQ(Bytes(stored.begin() + 1000, stored.end()), Bytes(24, 0xFF));
}

// A file that cannot be read is reported through show_message without involving the transfer. A
// pack one byte too large gets as far as the transfer and comes back through OnTransferStopped.
// Neither sends a packet.
TEST_F(PackagesTabTest, UnreadableFileIsReportedAndNothingSent) {
    tab->UploadVoicePack(QString::fromStdString(folder.File("missing.QVPack")));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("missing.QVPack"));
    EXPECT_TRUE(port.packets.empty());
    EXPECT_EQ(tab->Label45->text(), "-");
    // A pack larger than the board's area is refused by the transfer.
    tab->UploadVoicePack(
        QString::fromStdString(WriteFile("huge.QVPack", Bytes(kVoiceAreaBytes + 1))));
    EXPECT_TRUE(port.packets.empty());
    ASSERT_EQ(events.stops.size(), 1);
    EXPECT_TRUE(events.stops[0].contains("more than the board's area"))
        << events.stops[0].toStdString();
}

TEST_F(PackagesTabTest, DownloadWritesTheChosenFileWhenComplete) {
    save_path = QString::fromStdString(folder.File("down.QVPack"));
    tab->Button38->click();
    EXPECT_EQ(port.Take(), (Bytes{msg::kVoiceArea, 3, 255, 255}));
    flash.OnFlashArea(msg::kVoiceArea, Bytes{131, 255, 255, 0, 0});
    Bytes block{131, 0, 0};
    // Fills up to 131 bytes in total: 3 header bytes and 128 of data. That the first byte is also
    // 131 is a coincidence.
    block.resize(131, 0x5A);
    flash.OnFlashArea(msg::kVoiceArea, block);
    EXPECT_EQ(tab->Label45->text(), "OK");
    std::ifstream in(folder.File("down.QVPack"), std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              Bytes(128, 0x5A));
}

TEST_F(PackagesTabTest, EditorThatCannotStartIsReported) {
    // An empty error text counts as a started editor and shows nothing; the text set below reaches
    // the user as it is.
    tab->BitBtn1->click();
    EXPECT_EQ(editor_starts, 1);
    EXPECT_TRUE(messages.isEmpty());
    editor_error = "no editor";
    tab->BitBtn1->click();
    EXPECT_EQ(messages, QStringList{"no editor"});
}

// The editor found from the program folder starts in the working folder.
TEST(StartVoicePackEditor, StartsFromTheProgramFolderInTheWorkingFolder) {
    test::TempFolder folder;
    const auto bin = folder / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(folder / "work");
    // A small shell script plays the editor. It leaves its mark in whatever folder it was started
    // in, and renames it into place so that the awaited name appears only when complete.
    std::ofstream(bin / "voicebinder") << "#!/bin/sh\npwd > started.tmp\nmv started.tmp started\n";
    std::filesystem::permissions(bin / "voicebinder", std::filesystem::perms::owner_all);
    const QString here = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString((folder / "work").string())));
    const QString error = StartVoicePackEditor(QString::fromStdString(bin.string()));
    // Restored before the checks, since the working folder belongs to the whole process and later
    // tests would inherit it.
    QDir::setCurrent(here);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const QString marker = QString::fromStdString((folder / "work" / "started").string());
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(marker) && !deadline.hasExpired()) QTest::qWait(10);
    EXPECT_TRUE(QFile::exists(marker));

    const QString missing =
        StartVoicePackEditor(QString::fromStdString((folder / "work").string()));
    EXPECT_TRUE(missing.startsWith("The voice pack editor (voicebinder) was not found in "))
        << missing.toStdString();
}

}  // namespace
}  // namespace sky::console
