// The configuration history without a window: snapshots stored on a real
// settings file (stored, seen again, bounded), the list's summaries, the
// fields taken one by one from a snapshot, and the snapshot before a firmware
// update, in conversation with the simulated board.
#include "config/config_history.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "boardsim/simulated_board.h"
#include "config/update_snapshot.h"
#include "console/firmware_update.h"
#include "link/message_types.h"
#include "store/settings_store.h"
#include "tests/support/temp_folder.h"
#include "tests/support/without_root.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr BlockKey kGeneral{BlockFamily::kConfig, block::kGeneral};
constexpr BlockKey kChannel{BlockFamily::kConfig, block::kModeChannel};
constexpr TFirmwareVersion kFirmware{2, 0, 6088};

// Every block of the registry, zero-filled, with the general block's bytes.
TConfigSnapshot Config(Bytes general = Bytes(21, 0)) {
    TConfigSnapshot c;
    for (const ConfigBlockInfo& info : ConfigBlocks()) {
        c.blocks.push_back({info.key, Bytes(BlockSize(info.key), 0)});
    }
    // Relies on the general block being the first in the registry. If that order changed, these
    // bytes would land in another block and the field counts below would be wrong.
    c.blocks[0].raw = std::move(general);
    return c;
}

// A general block with one byte set.
Bytes General(size_t at, uint8_t value, Bytes raw = Bytes(21, 0)) {
    // Calls can be nested to set several bytes: General(16, a, General(17, b)) sets byte 17 first,
    // then byte 16. An index past the end throws from at().
    raw.at(at) = value;
    return raw;
}

// The history runs on a real store in a temporary folder and takes its time from "now", so a test
// moves the clock by adding seconds. The members are in order of need: folder, store, clock, then
// the history that uses them.
class ConfigHistoryTest : public ::testing::Test {
protected:
    ConfigHistoryTest() { EXPECT_TRUE(store.OpenStore()); }

    test::TempFolder folder;
    SettingsStore store{folder.File("tq_data")};
    int64_t now = 1'700'000'000;
    ConfigHistory history{store, [this] { return now; }};
};

TEST_F(ConfigHistoryTest, StoredOnReadNotAgainWhenEqual) {
    const auto first = history.Record(kUnknownBoard, kFirmware, Config());
    EXPECT_EQ(first.outcome, ConfigHistory::Outcome::kStored);
    now += 60;
    const auto again = history.Record(kUnknownBoard, kFirmware, Config());
    EXPECT_EQ(again.outcome, ConfigHistory::Outcome::kSeenAgain);
    // An equal configuration returns the id of the snapshot already there, so a caller can still
    // select it.
    EXPECT_EQ(again.id, first.id);
    now += 60;
    const auto changed = history.Record(kUnknownBoard, kFirmware, Config(General(0, 60)));
    EXPECT_EQ(changed.outcome, ConfigHistory::Outcome::kStored);
    // The same configuration under another firmware is a snapshot of its own.
    now += 60;
    const auto updated =
        history.Record(kUnknownBoard, TFirmwareVersion{2, 0, 6089}, Config(General(0, 60)));
    EXPECT_EQ(updated.outcome, ConfigHistory::Outcome::kStored);
    // A marked one is always stored.
    const auto marked = history.Record(kUnknownBoard, TFirmwareVersion{2, 0, 6089},
                                       Config(General(0, 60)), kBeforeUpdateMark);
    EXPECT_EQ(marked.outcome, ConfigHistory::Outcome::kStored);
    // A notice is left only when something could not be stored, and here each call got through.
    EXPECT_EQ(history.TakeNotice(), std::nullopt);

    const auto list = history.List(kUnknownBoard);
    // Five calls give four rows, because the second only moved the first row's seen time. The
    // marked one was recorded without moving the clock, so the order must also hold for two
    // snapshots of the same second.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].stored.taken_s, 1'700'000'000);
    EXPECT_EQ(list[0].stored.seen_s, 1'700'000'060);  // only its time was noted
    EXPECT_EQ(list[0].changes, "first snapshot");
    EXPECT_EQ(list[1].changes, "1 field");
    // Only the firmware differs from the row before, which is enough for a new row but counts no
    // field.
    EXPECT_EQ(list[2].changes, "no field changed");
    EXPECT_EQ(FirmwareText(list[2].stored), "2.0 build 6089");
    EXPECT_EQ(list[3].stored.mark, "before firmware update");
    EXPECT_TRUE(list[3].stored.kept);
    EXPECT_EQ(UtcText(list[0].stored.taken_s), "2023-11-14 22:13:20 UTC");
    // Checks the round trip: what was stored decodes to the configuration that went in, block for
    // block.
    const ConfigFileResult back = SnapshotConfig(list[1].stored);
    ASSERT_TRUE(back.config) << back.error;
    EXPECT_EQ(*back.config, Config(General(0, 60)));
    EXPECT_TRUE(history.List("another board").empty());
}

TEST_F(ConfigHistoryTest, AtMostTwoHundredPerBoardBesidesMarkedOnes) {
    // Byte 1 is set to 255 here and stays 0 in the loop below, so this snapshot differs from the
    // next one even before the battery bytes change.
    ASSERT_EQ(history.Record(kUnknownBoard, kFirmware, Config(General(1, 255)), kBeforeUpdateMark)
                  .outcome,
              ConfigHistory::Outcome::kStored);
    // Each pass writes its own number into bytes 16 and 17, high byte first. No two neighbours are
    // equal, so each pass stores a row instead of being seen again.
    for (int i = 0; i < kSnapshotsPerBoard + 5; ++i) {
        const Bytes general =
            General(16, static_cast<uint8_t>(i >> 8), General(17, static_cast<uint8_t>(i)));
        ASSERT_EQ(history.Record(kUnknownBoard, kFirmware, Config(general)).outcome,
                  ConfigHistory::Outcome::kStored);
    }
    const auto list = history.List(kUnknownBoard);
    // The marked snapshot counts towards the limit but is passed over when rows are dropped. With
    // a limit of 200, 1 + 205 were stored and 6 must go: numbers 0 to 5, leaving the marked one
    // and 199 others.
    ASSERT_EQ(list.size(), static_cast<size_t>(kSnapshotsPerBoard));
    EXPECT_EQ(list[0].stored.mark, kBeforeUpdateMark);  // the oldest, but marked
    // The unmarked ones left are the newest: 6 .. 204.
    const ConfigFileResult oldest = SnapshotConfig(list[1].stored);
    ASSERT_TRUE(oldest.config);
    EXPECT_EQ(oldest.config->blocks[0].raw[17], 6);
    // Summaries are counted against the row that now stands before. Number 6 followed number 5
    // when it was stored, one field apart; now it follows the marked one and differs in byte 1 as
    // well.
    EXPECT_EQ(list[1].changes, "2 fields");
}

TEST(ConfigHistoryReadOnly, HistoryShownNothingStoredSaidOnce) {
    test::TempFolder folder;
    const std::string path = folder.File("tq_data");
    {
        // The scope closes the store before the permissions change, so the file is complete and no
        // writable handle stays open.
        SettingsStore setup(path);
        ASSERT_TRUE(setup.OpenStore());
        ConfigHistory(setup).Record(kUnknownBoard, kFirmware, Config());
    }
    namespace fs = std::filesystem;
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The folder is opened to everyone because the part below runs as a user who may not own it.
    // Root would not do, since it can write in spite of the permission bits.
    fs::permissions(folder.path(), fs::perms::all);
    const std::string report = test::RunWithoutRoot([&] {
        // Anything printed to stderr about the read-only file is captured and dropped.
        testing::internal::CaptureStderr();
        SettingsStore store(path);
        store.OpenStore();
        ConfigHistory history(store);
        std::string out = "rows=" + std::to_string(history.List(kUnknownBoard).size());
        for (int i = 0; i < 3; ++i) {
            // Speed 9 differs from the stored zero, so each of the three calls asks for a new row
            // and each has to be refused.
            const auto r = history.Record(kUnknownBoard, kFirmware, Config(General(0, 9)));
            out += r.outcome == ConfigHistory::Outcome::kNotStored ? " refused" : " stored";
            // Taking the notice clears it, and later refusals do not raise it again. It therefore
            // shows up in the first pass only.
            if (const auto notice = history.TakeNotice()) out += " [" + *notice + "]";
        }
        out += " rows=" + std::to_string(history.List(kUnknownBoard).size());
        testing::internal::GetCapturedStderr();
        return out;
    });
    // The owner gets full rights back so that the temporary folder can be removed.
    fs::permissions(folder.path(), fs::perms::owner_all);
    EXPECT_EQ(report, "rows=1 refused [" + std::string(ConfigHistory::kReadOnlyNotice) +
                          "] refused refused rows=1");
}

TEST(PatchFields, TakesTheTickedFieldsOnly) {
    // Board and snapshot differ in speed (byte 0), three return flags (byte
    // 4), the vibration level and its flag (byte 11) and the battery (16, 17).
    Bytes board(21, 0), snap(21, 0);
    board[0] = 54, snap[0] = 70;
    board[4] = 0x01, snap[4] = 0x80 | 0x02;
    // The level and its neighbour flag share byte 11. Going from 0x01 to 0x83 changes the level
    // from 1 to 3 and sets the top bit, so copying the byte whole would change both.
    board[11] = 0x01, snap[11] = 0x80 | 0x03;
    board[16] = 0x08, board[17] = 0x98;  // 2200
    snap[16] = 0x13, snap[17] = 0x88;    // 5000
    const TConfigSnapshot b = Config(board), s = Config(snap);
    // Most of the cases tick a field whose byte also holds an unticked difference, which shows
    // that the patch works on bits and not on bytes.
    const struct {
        std::vector<std::string> fields;
        std::vector<std::string> changed;  // as CompareConfigs(board, target) lists them
    } cases[] = {
        {{"target_speed_kmh"}, {"target_speed_kmh"}},
        {{"rtb_auto_land"}, {"rtb_auto_land"}},
        {{"rtb_lost_control", "rtb_jittery_rc"}, {"rtb_lost_control", "rtb_jittery_rc"}},
        {{"stop_mag_auto_adjust"}, {"stop_mag_auto_adjust"}},
        {{"vibration_level", "battery_capacity_mah"}, {"vibration_level", "battery_capacity_mah"}},
    };
    for (const auto& c : cases) {
        std::vector<FieldRef> refs;
        for (const std::string& f : c.fields) refs.push_back({kGeneral, f});
        const PatchResult patch = PatchFields(b, s, refs);
        ASSERT_TRUE(patch.target) << patch.error;
        // The target holds only the blocks with a ticked field. Two fields of the general block
        // still make one block, and so one write.
        ASSERT_EQ(patch.target->blocks.size(), 1u);
        std::vector<std::string> changed;
        for (const FieldDifference& d : CompareConfigs(b, *patch.target)) {
            changed.push_back(d.field);
        }
        EXPECT_EQ(changed, c.changed) << c.fields[0];
        // Every ticked field now reads as in the snapshot.
        for (const FieldDifference& d : CompareConfigs(*patch.target, s)) {
            EXPECT_EQ(std::find(c.fields.begin(), c.fields.end(), d.field), c.fields.end())
                << d.field;
        }
    }
    const PatchResult unknown = PatchFields(b, s, {{kGeneral, "no_such_field"}});
    // One unknown name refuses the whole patch: there is no target, only the error.
    EXPECT_FALSE(unknown.target);
    EXPECT_EQ(unknown.error, "27/2 general has no field no_such_field");
    // "bytes" takes the block whole.
    const PatchResult whole = PatchFields(b, s, {{kChannel, "bytes"}});
    ASSERT_TRUE(whole.target);
    // The channel block is all zeros on both sides, so it is taken because it was ticked and not
    // because it differs.
    EXPECT_EQ(whole.target->blocks, std::vector<TSavedBlock>{*s.Find(kChannel)});
}

}  // namespace
}  // namespace sky::console
