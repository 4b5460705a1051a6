#pragma once
// The history of a board's configuration: a snapshot in the settings database
// each time the station has read the whole configuration, in the backup
// file's text form. A read that finds what the board's last snapshot holds
// only notes the time; a board keeps at most kSnapshotsPerBoard snapshots,
// besides those taken before firmware updates.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/config_restore.h"
#include "link/telemetry.h"
#include "store/config_snapshots.h"

namespace sky {
class SettingsStore;
}

namespace sky::console {

// No board reports an identity yet: every board shares this history.
inline constexpr const char* kUnknownBoard = "unknown board";
inline constexpr int kSnapshotsPerBoard = 200;
inline constexpr const char* kBeforeUpdateMark = "before firmware update";

// "before firmware update to build 6089".
std::string BeforeUpdateMark(uint16_t new_build);
// "2.0 build 6088".
std::string FirmwareText(const StoredSnapshot& s);
// "2026-12-15 20:24:28 UTC".
std::string UtcText(int64_t seconds);
// "1 field", "3 fields".
std::string FieldCountText(size_t n);
int64_t SystemUtcSeconds();

// The configuration a stored snapshot holds.
ConfigFileResult SnapshotConfig(const StoredSnapshot& s);

// One line of a board's history.
struct HistoryEntry {
    StoredSnapshot stored;
    // Against the snapshot before it: "first snapshot", "no field changed",
    // "3 fields", or "unreadable".
    std::string changes;
};

class ConfigHistory {
public:
    using Clock = std::function<int64_t()>;  // UTC seconds

    static constexpr const char* kReadOnlyNotice =
        "The settings file can only be read: the board's configuration snapshots are shown, "
        "but new ones are not stored.";
    static constexpr const char* kUnusableNotice =
        "The settings file cannot be used: the board's configuration snapshots are not stored.";

    explicit ConfigHistory(SettingsStore& store, Clock utc_now = SystemUtcSeconds);

    enum class Outcome { kStored, kSeenAgain, kNotStored };
    struct Recorded {
        Outcome outcome = Outcome::kNotStored;
        int64_t id = 0;  // the stored or seen snapshot
    };
    // A whole configuration just read from the board. With a mark the
    // snapshot is always stored and kept (it is taken before an update).
    Recorded Record(const std::string& board, const TFirmwareVersion& firmware,
                    const TConfigSnapshot& config, const std::string& mark = {});
    // Why the last Record stored nothing, the first time only.
    std::optional<std::string> TakeNotice();
    bool Writable() const { return table_.Writable(); }
    // Why nothing is stored while !Writable().
    std::string RefusalText() const;

    // Oldest first.
    std::vector<HistoryEntry> List(const std::string& board) const;
    std::optional<StoredSnapshot> Get(int64_t id) const { return table_.Get(id); }
    bool SetMark(int64_t id, const std::string& mark) { return table_.SetMark(id, mark, true); }

private:
    SettingsStore& store_;
    SnapshotTable table_;
    Clock utc_now_;
    bool refused_ = false;
    bool told_ = false;
};

// "27/2 general, safe_altitude_m: A 100, B 120" with the words A and B given.
std::string ChangeText(const FieldDifference& d, const std::string& a_word,
                       const std::string& b_word);

// A field of a block, as CompareConfigs names it.
struct FieldRef {
    BlockKey key;
    std::string field;
    bool operator==(const FieldRef&) const = default;
};

struct PatchResult {
    std::optional<TConfigSnapshot> target;  // the touched blocks only
    std::string error;
};
// The board's blocks with the given fields taken from the snapshot and every
// other field left as the board holds it. A field whose bytes cannot be told
// apart from an untouched field's is refused by name. The field "bytes"
// stands for the whole block.
PatchResult PatchFields(const TConfigSnapshot& board, const TConfigSnapshot& snapshot,
                        const std::vector<FieldRef>& fields);

}  // namespace sky::console
