#pragma once
// "Save configuration…" and "Load configuration…" of the "Autopilot Config"
// window. Saving reads every saved block from the board and writes them to a
// file. Loading checks the file, reads the board, lists the fields that
// differ and, once the user confirms, writes the blocks that differ; then it
// reads every block back and reports each field that did not take. A
// snapshot of the history is restored through the same steps, whole or only
// the fields the user ticked; every whole read is kept in the history.

#include <optional>
#include <vector>

#include "config/config_history.h"
#include "config/config_restore.h"
#include "config/tform3_dialogs.h"
#include "link/link.h"

namespace sky::console {

class ConfigBackup {
public:
    // drain lets pending events in once (the window's own drain).
    ConfigBackup(TLink& link, const TConfigDialogs& dialogs, std::function<void()> drain);

    void Save();
    void Load();
    // The snapshot's configuration, or only the given fields of it.
    void RestoreSnapshot(const TConfigSnapshot& snapshot, const std::vector<FieldRef>& only);
    // Every block as the board holds it now; nullopt after telling the user
    // (`outcome` says what that means), or at once while busy. Kept in the
    // history.
    std::optional<TConfigSnapshot> ReadWholeBoard(const QString& outcome);
    bool busy() const { return busy_; }

    // Where whole reads are kept (null: nowhere); notice tells the user,
    // once, that the settings file stores none.
    void SetHistory(ConfigHistory* history, std::function<void(const QString&)> notice = {});
    ConfigHistory* history() const { return history_; }
    // Keeps a whole configuration just read from the board.
    void RecordSnapshot(const TConfigSnapshot& config);

private:
    // Requests the blocks and waits, letting events in, until all are
    // reported again or the board stopped answering; nullopt after telling
    // the user which blocks did not come (`outcome` says what that means).
    std::optional<TConfigSnapshot> ReadBoard(const std::vector<BlockKey>& keys,
                                             const QString& outcome);
    // Starts a read or a write and steps it, letting events in, until it is
    // done or the link is gone (a TBlockCollector or a TConfigWrite).
    template <typename Transfer>
    void Drive(Transfer& transfer);
    bool Connected(const QString& outcome);
    // ReadWholeBoard for a step that is already busy.
    std::optional<TConfigSnapshot> ReadAndRecord(const QString& outcome);
    // Reads the board, shows what differs from `source` (only the fields in
    // `only`, when given), asks, writes and reads back.
    void RestoreFrom(const TConfigSnapshot& source, const std::vector<FieldRef>& only,
                     const char* source_word);
    void Restore(const TConfigSnapshot& board, const TConfigSnapshot& target,
                 const char* source_word, bool fields_only);

    TLink& link_;
    const TConfigDialogs& dialogs_;
    std::function<void()> drain_;
    bool busy_ = false;
    ConfigHistory* history_ = nullptr;
    std::function<void(const QString&)> notice_;
};

}  // namespace sky::console
