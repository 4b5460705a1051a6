// "FW update" from the button to the board: the preparation (local copy or
// download, image check), a whole update of the simulated board, and the
// ways an update ends early, after which the station works as before.
#include "console/firmware_group.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>
#include <thread>

#include "boardsim/simulated_board.h"
#include "console/board_commands.h"
#include "link/capture_port.h"
#include "link/message_types.h"
#include "store/settings_store.h"
#include "tests/support/http_server.h"
#include "tests/support/memory_settings.h"
#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

// The last byte is the XOR of the bytes before it, started at 0xAA: Image(2) is 0x03, 0xA9. The
// seed shifts the data, so two images in one test can be told apart. The size must be at least 1,
// because back() needs an element.
Bytes Image(size_t size, uint8_t seed = 3) {
    Bytes image(size);
    uint8_t x = 0xAA;
    for (size_t i = 0; i + 1 < size; ++i) {
        image[i] = static_cast<uint8_t>(i * 7 + seed);
        x ^= image[i];
    }
    image.back() = x;
    return image;
}

// Changes the check byte and leaves the data alone, so the value computed from the data stays that
// of the good image. Image(300) ends in 0x5A, which becomes 0x00 here.
Bytes Corrupted(Bytes image) {
    image.back() ^= 0x5A;
    return image;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // code under test can read the whole file straight away. An existing file is replaced.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::string& path) {
    // A file that cannot be opened gives an empty result rather than an error, so comparing with a
    // non-empty image also proves that the file is there.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Forwards the bootloader's messages to the group and keeps the version.
class BootEvents : public LinkEvents {
public:
    explicit BootEvents(FirmwareGroup& group) : group_(group) {}
    void OnWrongBootloader() override { group_.OnWrongBootloader(); }
    void OnBootloaderStep(Payload p) override { group_.OnBootloaderStep(p); }

private:
    FirmwareGroup& group_;
};

class FirmwareGroupTest : public ::testing::Test {
protected:
    FirmwareGroupTest() {
        link.builder.SetPort(&port);
        link.SetEvents(&events);
        link.flags.connected = true;
        link.flags.version_ok = true;
        // The group reads the time through this function, so a test passes the time limits by
        // raising now_ms instead of waiting.
        group.SetClock([this] { return now_ms; });
        // The hooks only count their calls. That lets a test check that an attempt which stopped
        // the timers gives them back once, however it ended.
        group.SetHooks({
            .stop_timers = [this] { ++timers_stopped; },
            .start_timers = [this] { ++timers_started; },
            .stop_board_inputs = [this] { ++inputs_stopped; },
            .stop_mission_timer = [this] { ++mission_stopped; },
            .start_mission_timer = [this] { ++mission_started; },
        });
        UseDownloader(0, {});
    }

    // A downloader that ends with `result`, leaving `body` as the download.
    void UseDownloader(uint8_t result, Bytes body) {
        // The start function writes the body at once, so the file is already complete when the
        // first Poll asks for the result. As the tests use the results, 0 leaves the download
        // running, 1 means it arrived and 2 is a network error. An empty body writes no file.
        group.SetDownloader({.idle = [] { return true; },
                             .start =
                                 [this, body](std::string url) {
                                     urls.push_back(url);
                                     if (!body.empty()) WriteFile(download_path, body);
                                 },
                             .result = [result] { return result; }},
                            image_path, download_path);
    }

    // Station and board talk until neither has anything to say.
    void Talk() {
        // Take empties the port, so the loop ends once the board's last output has drawn no reply
        // from the station. The limit of 1000 rounds turns a conversation that never settles into
        // a failed expectation instead of a hang. Nothing happens unless the station has spoken
        // first.
        for (int i = 0; i < 1000 && !port.bytes.empty(); ++i) {
            board.Receive(port.Take());
            link.Feed(board.TakeOutput());
        }
    }

    // Asks over the link as the station would and reads the build from the telemetry that the
    // answer fills. Used after an update, it also shows that ordinary messages get through again.
    uint16_t BoardBuild() {
        SendCommand(link.builder, msg::kRequestVersion, {});
        Talk();
        return link.telemetry.fw_version.build;
    }

    QString Status() const { return group.Label18->text(); }

    // Declared before the two paths because their initialisers call it. In the same way link and
    // codes come before group, and group before events, which keeps a reference to it.
    sky::test::TempFolder folder;
    const std::string image_path = folder.File("6a2d7f48.bin");
    const std::string download_path = folder.File("6a2d7f48.bin.download");
    TLink link;
    CapturePort port;
    BoardCodes codes;
    FirmwareGroup group{link, codes};
    BootEvents events{group};
    sim::SimulatedBoard board;
    int64_t now_ms = 1'000;
    std::vector<std::string> urls;
    int timers_stopped = 0, timers_started = 0, inputs_stopped = 0;
    int mission_stopped = 0, mission_started = 0;
};

TEST_F(FirmwareGroupTest, LocalImageUpdatesTheSimulatedBoard) {
    // Read before the update because the simulated board raises its build by one when it takes an
    // image, and the last check compares with this value.
    const uint16_t build = BoardBuild();
    WriteFile(image_path, Image(300));
    group.local_upd->setChecked(true);
    group.Button7Click();
    // These checks come before Talk: with a local image the click itself checks the file, stops
    // the timers and starts the update, without waiting for a Poll.
    EXPECT_TRUE(link.flags.fw_busy);
    EXPECT_EQ(timers_stopped, 1);
    EXPECT_EQ(inputs_stopped, 1);
    EXPECT_EQ(mission_stopped, 1);
    EXPECT_TRUE(group.fw_image->text().startsWith("Image 300 bytes, SHA-256 "));
    // A SHA-256 digest has 32 bytes, which is 64 hexadecimal digits after the fixed text.
    EXPECT_EQ(group.fw_image->text().size(), QString("Image 300 bytes, SHA-256 ").size() + 64);
    Talk();
    EXPECT_EQ(Status(), "FW updated");
    EXPECT_FALSE(link.flags.fw_busy);
    EXPECT_TRUE(urls.empty());
    EXPECT_EQ(timers_started, 1);
    EXPECT_EQ(mission_started, 1);
    EXPECT_TRUE(group.Button7->isEnabled());
    EXPECT_EQ(BoardBuild(), build + 1);
}

TEST_F(FirmwareGroupTest, PreparationFailuresKeepTheLocalCopyAndGiveTheTimersBack) {
    // A seed other than the default makes the old copy differ from every download below, so an
    // overwritten local file cannot pass for a kept one.
    const Bytes old_copy = Image(256, 9);
    struct Case {
        const char* name;
        bool local;
        uint8_t result;
        Bytes body;  // the download, or the local file when local
        const char* text;
    };
    // The result matters only to the download rows. The one-byte file 0xAA would satisfy the XOR
    // rule, having no data to change the starting value, so it has to be refused for its length.
    // The largest accepted image has 32767 * 128 = 4,194,176 bytes; the last two rows exceed it by
    // one byte and by about a megabyte.
    const Case cases[] = {
        // Which check failed follows the status the board's owner knows.
        {"corrupted local file", true, 0, Corrupted(Image(300)),
         "Corrupted file! Check byte 0x00, the data give 0x5A"},
        {"network error", false, 2, {},
         "Network error! https://firmware.talvane.example/6a2d7f48.bin"},
        {"corrupted download", false, 1, Corrupted(Image(300)),
         "Corrupted file! Check byte 0x00, the data give 0x5A"},
        {"one-byte download", false, 1, Bytes{0xAA},
         "Corrupted file! 1 byte: an image holds data and a check byte"},
        // More blocks than the bootloader counts, or more bytes than are read.
        {"local image one byte too large", true, 0, Image(32767 * 128 + 1), "FW image too large!"},
        {"huge download", false, 1, Image(5 << 20), "FW image too large!"},
    };
    for (const Case& c : cases) {
        WriteFile(image_path, c.local ? c.body : old_copy);
        UseDownloader(c.result, c.local ? Bytes{} : c.body);
        group.local_upd->setChecked(c.local);
        // Reset for each row so that the check below means exactly one start for this attempt. The
        // Poll that follows also runs after the local rows, where it must not start the timers a
        // second time.
        timers_started = 0;
        group.Button7Click();
        group.Poll();  // the download ends
        EXPECT_EQ(Status(), c.text) << c.name;
        // A failed preparation must end before the first frame: not even the entry code may reach
        // the board.
        EXPECT_TRUE(port.bytes.empty()) << c.name;
        EXPECT_FALSE(link.flags.fw_busy) << c.name;
        EXPECT_EQ(timers_started, 1) << c.name;
        EXPECT_TRUE(group.Button7->isEnabled()) << c.name;
        if (!c.local) {
            EXPECT_EQ(ReadFile(image_path), old_copy) << c.name;
        }
        // The temporary download has to go after a failure too, whether or not one was written in
        // this row.
        EXPECT_FALSE(std::filesystem::exists(download_path)) << c.name;
    }
}

TEST_F(FirmwareGroupTest, MissingLocalFileIsReported) {
    // The folder holds no image at this point, so the click fails on opening the file and reports
    // it without a Poll.
    group.local_upd->setChecked(true);
    group.Button7Click();
    EXPECT_EQ(Status(), "File open error!");
    EXPECT_TRUE(port.bytes.empty());
}

TEST_F(FirmwareGroupTest, CheckedDownloadReplacesTheLocalCopyAndIsSent) {
    WriteFile(image_path, Image(256, 9));
    const Bytes fresh = Image(300);
    UseDownloader(1, fresh);
    group.Button7Click();
    EXPECT_EQ(Status(), "Downloading FW...");
    // The button stays disabled while the download runs, so a second click cannot start another
    // one over the same file.
    EXPECT_FALSE(group.Button7->isEnabled());
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0], std::string(kDefaultFirmwareServer) + "/6a2d7f48.bin");
    // One step does the rest: it sees the finished download, checks it, puts it in place of the
    // local copy and starts the update. The old copy is replaced only after the check.
    group.Poll();
    EXPECT_EQ(ReadFile(image_path), fresh);
    EXPECT_FALSE(std::filesystem::exists(download_path));
    Talk();
    EXPECT_EQ(Status(), "FW updated");
}

TEST_F(FirmwareGroupTest, RefusedOrSilentBootloaderLetsTheUserTryAgain) {
    WriteFile(image_path, Image(300));
    group.local_upd->setChecked(true);

    // Set after the group was built, so the test relies on the group using the current value of
    // codes at the time of the click.
    codes.bootloader_entry = 0x11223344;  // not the board's code
    group.Button7Click();
    Talk();
    EXPECT_EQ(Status(), "Wrong bootloader! Stopped");
    EXPECT_FALSE(link.flags.fw_busy);
    EXPECT_EQ(timers_started, 1);
    EXPECT_EQ(mission_started, 1);

    // The board answers the entry and the erase, then its answers are lost.
    codes = BoardCodes{};
    group.Button7Click();
    board.Receive(port.Take());  // entry: the bootloader asks for the parameters
    link.Feed(board.TakeOutput());
    board.Receive(port.Take());  // parameters: it asks for the first block, never delivered
    // The output is taken and dropped, which loses the request for the first block. The station
    // therefore still believes that the chip is being erased.
    board.TakeOutput();
    EXPECT_EQ(Status(), "Chip erase...");
    // A slow erase is waited for, with its seconds shown, up to its own limit.
    now_ms += TFirmwareUpdate::kSilenceLimitMs;
    group.Poll();
    EXPECT_EQ(Status(), "Chip erase... (10 s)");
    EXPECT_TRUE(link.flags.fw_busy);
    // Adds only the remainder, so the silence since the erase began equals kEraseLimitMs exactly.
    // With limits of 10 s and 120 s this step is 110 s.
    now_ms += TFirmwareUpdate::kEraseLimitMs - TFirmwareUpdate::kSilenceLimitMs;
    group.Poll();
    EXPECT_EQ(Status(), "No answer from the bootloader! Stopped");
    EXPECT_FALSE(link.flags.fw_busy);
    // One start for the refused attempt and one for the silent one.
    EXPECT_EQ(timers_started, 2);

    // A second try, without restarting anything, goes through.
    group.Button7Click();
    Talk();
    EXPECT_EQ(Status(), "FW updated");
}

TEST_F(FirmwareGroupTest, DownloadShowsItsProgress) {
    int64_t received = 0, expected = -1;
    UseDownloader(0, {});
    // The result stays 0, so the download does not end and each Poll only renews the text. The
    // progress function reads received and expected by reference, which lets the loop below change
    // them between steps.
    FirmwareDownloader downloader = {.idle = [] { return true; },
                                     .start = [](std::string) {},
                                     .result = [] { return uint8_t{0}; },
                                     .progress =
                                         [&] {
                                             return DownloadProgress{received, expected};
                                         }};
    group.SetDownloader(downloader, image_path, download_path);
    group.Button7Click();
    EXPECT_EQ(Status(), "Downloading FW...");
    // An expected size of -1 stands for an unknown total and is left out of the text. Kilobytes
    // are 1024 bytes: 20,480 gives 20 and 262,144 gives 256.
    const struct {
        int64_t received, expected;
        const char* text;
    } steps[] = {
        {0, -1, "Downloading FW..."},
        {20'480, -1, "Downloading FW... 20 KB"},
        {20'480, 262'144, "Downloading FW... 20 KB of 256 KB"},
    };
    for (const auto& s : steps) {
        received = s.received;
        expected = s.expected;
        group.Poll();
        EXPECT_EQ(Status(), s.text);
    }
}

// The image label describes the image being sent; a new attempt starts
// without it, so it never sits beside the texts of a later failure.
TEST_F(FirmwareGroupTest, ImageLabelIsClearedWhenANewAttemptStarts) {
    struct Case {
        const char* name;
        bool local;
        const char* text;
    };
    // The 10,000 data bytes are 39 runs of all 256 values, which XOR to zero, and 16 more that
    // give 0x40. So the check byte is 0xAA ^ 0x40 = 0xEA, and Corrupted stores 0xEA ^ 0x5A = 0xB0.
    const Case cases[] = {
        {"network error", false, "Network error! https://firmware.talvane.example/6a2d7f48.bin"},
        {"corrupted local file", true, "Corrupted file! Check byte 0xB0, the data give 0xEA"},
    };
    for (const Case& c : cases) {
        // Each row first completes a good update, because the label must hold a text before its
        // clearing can be seen.
        WriteFile(image_path, Image(10001));
        group.local_upd->setChecked(true);
        group.Button7Click();
        Talk();
        ASSERT_EQ(Status(), "FW updated") << c.name;
        EXPECT_TRUE(group.fw_image->text().startsWith("Image 10001 bytes, SHA-256 ")) << c.name;

        WriteFile(image_path, Corrupted(Image(10001)));
        UseDownloader(2, {});
        group.local_upd->setChecked(c.local);
        group.Button7Click();
        group.Poll();
        EXPECT_EQ(Status(), c.text) << c.name;
        EXPECT_EQ(group.fw_image->text(), "") << c.name;
    }
}

TEST_F(FirmwareGroupTest, ServerBoxShowsTheDefaultAndKeepsWhatIsTyped) {
    sky::test::MemorySettings settings;
    // ServerEdited takes no settings of its own: what it saves is expected in the object given
    // here. With nothing stored yet, the default is loaded.
    group.LoadServer(settings);
    EXPECT_EQ(group.fw_server->text(), kDefaultFirmwareServer);
    EXPECT_EQ(group.fw_server->placeholderText(), kDefaultFirmwareServer);

    struct Case {
        const char* typed;
        const char* server;  // in effect and saved afterwards
        const char* status;  // Label18 afterwards
    };
    // The rows build on each other: a refused address leaves the one from the first row in effect,
    // in the box and in the settings. A blank entry is not an error but a return to the default.
    const Case cases[] = {
        {"http://10.0.0.2:8080/fw/", "http://10.0.0.2:8080/fw/", ""},
        {"ftp://10.0.0.2/", "http://10.0.0.2:8080/fw/",
         "The firmware server must be an http:// or https:// address with a host name"},
        {"https://", "http://10.0.0.2:8080/fw/",
         "The firmware server must be an http:// or https:// address with a host name"},
        {"  ", kDefaultFirmwareServer, ""},
    };
    for (const Case& c : cases) {
        // Cleared so that a refusal from the row before cannot be taken for this row's status.
        group.Label18->clear();
        group.fw_server->setText(c.typed);
        group.ServerEdited();
        EXPECT_EQ(group.server(), c.server) << c.typed;
        EXPECT_EQ(group.fw_server->text(), c.server) << c.typed;
        EXPECT_EQ(settings.LoadText(kFirmwareServerKey, ""), c.server) << c.typed;
        EXPECT_EQ(Status(), c.status) << c.typed;
    }
    group.fw_server->setText("http://10.0.0.2:8080/fw/");
    group.ServerEdited();
    UseDownloader(2, {});
    group.Button7Click();
    group.Poll();
    ASSERT_EQ(urls.size(), 1u);
    // The typed address ends in a slash and the default does not, yet both give a single slash
    // before the file name.
    EXPECT_EQ(urls[0], "http://10.0.0.2:8080/fw/6a2d7f48.bin");
    EXPECT_EQ(Status(), "Network error! http://10.0.0.2:8080/fw/6a2d7f48.bin");
}

// The station's own downloader against a server on 127.0.0.1.
class FirmwareDownloadTest : public FirmwareGroupTest {
protected:
    FirmwareDownloadTest() {
        // Replaces the scripted downloader that the base constructor installed; the base members,
        // group included, already exist at this point.
        group.SetDownloader(FirmwareDownloaderOf(downloader), image_path, download_path);
        PointAtServer();
    }
    void PointAtServer() {
        sky::test::MemorySettings settings;
        // The address goes in through the settings, the way a saved server is loaded, so the group
        // needs no special path for the tests.
        settings.SaveText(kFirmwareServerKey, server.Url(""));
        group.LoadServer(settings);
    }
    // Runs the group's step until the download has ended.
    void WaitForDownload() {
        // Waits about 6 s at most, in steps of 10 ms. If the transfer has not ended by then, the
        // loop just stops and the test's own checks fail.
        for (int i = 0; i < 600 && group.Preparing(); ++i) {
            group.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    sky::test::HttpServer server;
    // The order matters: the cache is built on the store and the downloader on the cache.
    SettingsStore store{folder.File("tq_data")};
    TileCache cache{store};
    TileDownloader downloader{cache, download_path};
};

TEST_F(FirmwareDownloadTest, ServedImageIsCheckedKeptAndSent) {
    const Bytes image = Image(300, 11);
    server.Route("/6a2d7f48.bin", sky::test::HttpAnswer::Ok(image));
    WriteFile(image_path, Image(256, 9));
    group.Button7Click();
    WaitForDownload();
    // Exactly one request: neither the steps taken while waiting nor the check of the image may
    // fetch it again.
    EXPECT_EQ(server.Requests("/6a2d7f48.bin"), 1);
    EXPECT_EQ(ReadFile(image_path), image);
    Talk();
    EXPECT_EQ(Status(), "FW updated");
}

TEST_F(FirmwareDownloadTest, FailedTransferKeepsTheLocalCopy) {
    server.Route("/6a2d7f48.bin", sky::test::HttpAnswer::Drop());
    const Bytes old_copy = Image(256, 9);
    WriteFile(image_path, old_copy);
    group.Button7Click();
    WaitForDownload();
    EXPECT_EQ(Status().toStdString(), "Network error! " + server.Url("/6a2d7f48.bin"));
    EXPECT_EQ(ReadFile(image_path), old_copy);
    // The kept copy is not sent in place of the failed download; the attempt ends without a frame.
    EXPECT_TRUE(port.bytes.empty());
}

}  // namespace
}  // namespace sky::console
