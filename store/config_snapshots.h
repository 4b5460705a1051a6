#pragma once
// Snapshots of boards' configurations in the settings database: per board
// (a name the caller gives), the firmware that held it, when it was taken and
// last seen, the configuration as text, and a mark. Marked snapshots are
// kept when a board's history is trimmed. The table knows nothing of what the
// text means; comparing belongs to the caller.
//
// The table is created on the first write, never at open: a read-only
// settings file without it still opens, and its history is simply empty.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sky {

class SettingsStore;

struct StoredSnapshot {
    int64_t id = 0;
    std::string board;
    uint16_t fw_major = 0;
    uint16_t fw_minor = 0;
    uint16_t fw_build = 0;
    int64_t taken_s = 0;  // UTC, seconds since 1970
    int64_t seen_s = 0;   // the last read that found the same configuration
    std::string text;
    std::string mark;   // empty, or why it was taken ("before firmware update ...")
    bool kept = false;  // never trimmed
    bool operator==(const StoredSnapshot&) const = default;
};

class SnapshotTable {
public:
    explicit SnapshotTable(SettingsStore& store) : store_(store) {}

    // Open for writing: a read-only or unusable settings file stores nothing.
    bool Writable() const;

    // The new row's id; nullopt when nothing was stored.
    std::optional<int64_t> Insert(const StoredSnapshot& snapshot);
    bool NoteSeen(int64_t id, int64_t seen_s);
    bool SetMark(int64_t id, const std::string& mark, bool kept);
    // Removes the oldest snapshots of the board that are not kept until at
    // most `limit` remain (kept ones count but stay); the number removed.
    int Trim(const std::string& board, int limit);

    // Oldest first.
    std::vector<StoredSnapshot> List(const std::string& board) const;
    std::optional<StoredSnapshot> Get(int64_t id) const;
    std::optional<StoredSnapshot> Latest(const std::string& board) const;

private:
    bool EnsureTable();

    SettingsStore& store_;
};

}  // namespace sky
