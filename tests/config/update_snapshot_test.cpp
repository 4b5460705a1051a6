// The snapshot before a firmware update, with the update's own core and the
// simulated board: the configuration is in the settings file before the
// first bootloader message leaves, a board that does not answer leads to the
// question, and the board's return offers the snapshot once.
#include "config/update_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "boardsim/simulated_board.h"
#include "console/board_commands.h"
#include "console/firmware_update.h"
#include "link/message_types.h"
#include "store/board_code_settings.h"
#include "store/settings_store.h"
#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds an image whose last byte is the XOR of all bytes before it, starting from 0xAA. For size
// 3 the bytes are 1 and 6, and 0xAA ^ 1 ^ 6 gives 0xAD. The size must be at least 1, since the
// last byte is written unconditionally.
Bytes Image(size_t size) {
    Bytes image(size);
    uint8_t x = 0xAA;
    for (size_t i = 0; i + 1 < size; ++i) {
        image[i] = static_cast<uint8_t>(i * 5 + 1);
        x ^= image[i];
    }
    image.back() = x;
    return image;
}

// Keeps the station's bytes for the board and writes down, as it happens,
// each packet type sent and how many snapshots the settings file holds then.
class EventPort : public PortWriter {
public:
    // The note is a callback and not a text, because it has to be evaluated at the moment the
    // bootloader message is written.
    explicit EventPort(std::function<std::string()> note) : note_(std::move(note)) {}
    bool IsOpen() const override { return true; }
    void Write(std::span<const uint8_t> frame) override {
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        const uint8_t type = frame[2];  // sync, length, then the type
        // Logged every time, with the count of stored snapshots read right now; a snapshot stored
        // after this message would leave a 0 in the log.
        if (type == msg::kBootloaderStart) {
            events.push_back("bootloader called, " + note_());
        } else if (types_seen_.insert(type).second) {
            // insert() reports true only for a type not seen before, so many requests of one type
            // give one event and the log shows the order of first use.
            events.push_back("sent " + std::to_string(type));
        }
    }
    // Hands over the bytes and leaves the buffer empty, so what the station writes while it
    // handles the answers is collected for the next round.
    Bytes Take() {
        Bytes out;
        out.swap(bytes);
        return out;
    }
    Bytes bytes;
    std::vector<std::string> events;

private:
    std::function<std::string()> note_;
    // Outlives a clear of `events`: a type logged once is not logged again in the same test.
    std::set<uint8_t> types_seen_;
};

class UpdateSnapshotTest : public ::testing::Test {
protected:
    // Wires the update to the snapshot as two separate cores joined by callbacks. The link is made
    // to look connected to a board with build 6088, the build the snapshot is later expected to
    // carry.
    UpdateSnapshotTest() {
        EXPECT_TRUE(store.OpenStore());
        link.builder.SetPort(&port);
        link.SetEvents(&events);
        link.flags.connected = true;
        link.flags.version_ok = true;
        link.telemetry.fw_version = {2, 0, 6088};
        update.SetSnapshot({.start = [this](int64_t now) { snapshot.Start(now); },
                            .step =
                                [this](int64_t now) {
                                    // Translates the snapshot's states into the update's progress.
                                    // The stored event goes into the port's own log, so its place
                                    // among the sent packets can be checked. Every state other
                                    // than these two counts as still reading.
                                    switch (snapshot.Step(now)) {
                                        case TUpdateSnapshot::State::kTaken:
                                            port.events.push_back("snapshot stored");
                                            return PreUpdateSnapshot::Progress::kTaken;
                                        case TUpdateSnapshot::State::kNoAnswer:
                                            return PreUpdateSnapshot::Progress::kFailed;
                                        default:
                                            return PreUpdateSnapshot::Progress::kReading;
                                    }
                                },
                            .ended = [this](bool flashed) { snapshot.UpdateEnded(flashed); }});
    }
    // `events` is declared last and so destroyed first, while `link` still exists; detaching it
    // here keeps the link from holding a pointer to a dead object.
    ~UpdateSnapshotTest() override { link.SetEvents(nullptr); }

    // Station and board talk until neither has anything to say.
    void Talk(bool board_answers = true) {
        // Each round passes the station's bytes to the board and the reply back, which may make
        // the station write more. The limit of 2000 rounds turns an endless exchange into a failed
        // expectation instead of a hang.
        for (int i = 0; i < 2000 && !port.bytes.empty(); ++i) {
            const Bytes sent = port.Take();
            // The bytes are already taken, so a silent board means they are lost and the loop ends
            // as nothing new is written.
            if (!board_answers) continue;
            board.Receive(sent);
            link.Feed(board.TakeOutput());
        }
    }
    std::string Rows() {
        return std::to_string(history.List(kUnknownBoard).size()) + " snapshot(s) stored";
    }

    // Passes bootloader messages from the link to the update and keeps each outcome. It holds a
    // pointer to the test's clock, so a step handled inside Talk sees the current `now`.
    struct Events : LinkEvents {
        Events(TFirmwareUpdate* u, int64_t* n) : update(u), now(n) {}
        TFirmwareUpdate* update;
        int64_t* now;
        std::vector<TFirmwareUpdate::Outcome> outcomes;
        void OnBootloaderStep(Payload p) override {
            outcomes.push_back(update->OnBootloaderStep(p, *now));
        }
    };

    test::TempFolder folder;
    SettingsStore store{folder.File("tq_data")};
    // A fixed clock, so the stored time does not depend on when the test runs.
    ConfigHistory history{store, [] { return int64_t{1'800'000'000}; }};
    TLink link;
    // The callback reads `history`, which is declared above and therefore already built; it runs
    // only when a bootloader message is written.
    EventPort port{[this] { return Rows(); }};
    sim::SimulatedBoard board;
    TUpdateSnapshot snapshot{link, history};
    TFirmwareUpdate update{link};
    int64_t now = 0;
    Events events{&update, &now};
};

TEST_F(UpdateSnapshotTest, StoredBeforeTheFirstBootloaderMessage) {
    // Begin starts the snapshot and not the bootloader, as the status on the next line shows.
    ASSERT_TRUE(update.Begin(Image(300), BoardCodes{}.bootloader_entry, now));
    EXPECT_EQ(update.status(), "Saving the board's configuration...");
    Talk();
    // All blocks arrived during Talk, but the update moves on only in a tick: this one finds the
    // snapshot taken and sends the first bootloader message.
    EXPECT_EQ(update.Tick(now += 100), TFirmwareUpdate::Outcome::kProgress);
    EXPECT_EQ(update.status(), "Calling bootloader...");
    Talk();
    ASSERT_FALSE(events.outcomes.empty());
    EXPECT_EQ(events.outcomes.back(), TFirmwareUpdate::Outcome::kFinished);
    // The requests for every block, the snapshot in the file, and only then
    // the bootloader's entry request.
    std::vector<std::string> expected;
    // The expected log is derived from the collector's own requests, with repeated types dropped
    // in the same way as EventPort drops them.
    for (const ConfigPacket& request : TBlockCollector(link.config, SavedBlockKeys()).Requests()) {
        const std::string event = "sent " + std::to_string(request.at(0));
        if (std::find(expected.begin(), expected.end(), event) == expected.end()) {
            expected.push_back(event);
        }
    }
    expected.push_back("snapshot stored");
    expected.push_back("bootloader called, 1 snapshot(s) stored");
    // Must stop the test when it fails: the next check slices the log by this length and would run
    // past its end.
    ASSERT_GE(port.events.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(port.events.begin(), port.events.begin() + expected.size()),
              expected);

    // The board is back with a new build: the snapshot is named with it and
    // offered once.
    SendCommand(link.builder, msg::kRequestVersion, {});
    Talk();
    // The fixture had set 6088; 6089 comes from the board's answer after the flash.
    EXPECT_EQ(link.telemetry.fw_version.build, 6089);
    const auto offered = snapshot.BoardBack(link.telemetry.fw_version);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->blocks.size(), ConfigBlocks().size());
    // The first call used up the offer, so a later reconnect does not bring it back.
    EXPECT_EQ(snapshot.BoardBack(link.telemetry.fw_version), std::nullopt);
    const auto list = history.List(kUnknownBoard);
    ASSERT_EQ(list.size(), 1u);
    // The mark names the new build, while fw_build below keeps the build the configuration was
    // read from.
    EXPECT_EQ(list[0].stored.mark, "before firmware update to build 6089");
    EXPECT_EQ(list[0].stored.fw_build, 6088);
    EXPECT_TRUE(list[0].stored.kept);
    const ConfigFileResult stored = SnapshotConfig(list[0].stored);
    ASSERT_TRUE(stored.config);
    EXPECT_EQ(*stored.config, *offered);
}

TEST_F(UpdateSnapshotTest, SilentBoardAsksAndNoMeansNothingReachesTheBootloader) {
    // Both answers run on the same fixture, so the second pass also shows that a cancelled update
    // can be started again.
    for (const bool anyway : {false, true}) {
        SCOPED_TRACE(anyway ? "update anyway" : "stop");
        port.events.clear();
        events.outcomes.clear();
        ASSERT_TRUE(update.Begin(Image(300), BoardCodes{}.bootloader_entry, now));
        Talk(/*board_answers=*/false);
        // One second is within the time allowed for an answer, so the update keeps waiting and
        // asks nothing.
        EXPECT_EQ(update.Tick(now += 1000), TFirmwareUpdate::Outcome::kNone);
        EXPECT_EQ(update.Tick(now += TUpdateSnapshot::kAnswerMs),
                  TFirmwareUpdate::Outcome::kAskWithoutSnapshot);
        EXPECT_NE(snapshot.why().find("The board did not report 27/2 general"), std::string::npos);
        // Waiting for the answer: no tick gives up or calls the bootloader.
        EXPECT_EQ(update.Tick(now += 60'000), TFirmwareUpdate::Outcome::kNone);
        EXPECT_TRUE(update.busy());
        if (!anyway) {
            // A refusal ends the update at once: it is no longer busy and the log holds no
            // bootloader event.
            EXPECT_EQ(update.Proceed(false, now), TFirmwareUpdate::Outcome::kStopped);
            EXPECT_FALSE(update.busy());
            EXPECT_EQ(update.status(), "Update cancelled: no snapshot of the configuration");
            EXPECT_EQ(
                std::count_if(port.events.begin(), port.events.end(),
                              [](const std::string& e) { return e.starts_with("bootloader"); }),
                0);
            continue;
        }
        EXPECT_EQ(update.Proceed(true, now), TFirmwareUpdate::Outcome::kProgress);
        // Proceed sends the bootloader message itself, without a further tick, and the 0 confirms
        // that nothing was stored in its place.
        EXPECT_EQ(port.events.back(), "bootloader called, 0 snapshot(s) stored");
        Talk();
        ASSERT_FALSE(events.outcomes.empty());
        EXPECT_EQ(events.outcomes.back(), TFirmwareUpdate::Outcome::kFinished);
        // No snapshot was taken, so there is nothing to offer when the board is back.
        EXPECT_EQ(snapshot.BoardBack(link.telemetry.fw_version), std::nullopt);
    }
}

}  // namespace
}  // namespace sky::console
