#pragma once
// "Save configuration…" and "Load configuration…" of the "Autopilot Config"
// window. Saving reads every saved block from the board and writes them to a
// file. Loading checks the file, reads the board, lists the fields that
// differ and, once the user confirms, writes the blocks that differ; then it
// reads every block back and reports each field that did not take.

#include <optional>
#include <vector>

#include "config/config_restore.h"
#include "config/tform3_dialogs.h"
#include "link/link.h"

namespace sky::console {

class ConfigBackup {
public:
    // How long the board has to report the blocks of one read.
    static constexpr int kAnswerMs = 3000;

    // drain lets pending events in once (the window's own drain).
    ConfigBackup(TLink& link, const TConfigDialogs& dialogs, std::function<void()> drain);

    void Save();
    void Load();
    bool busy() const { return busy_; }

private:
    // Requests the blocks and waits, letting events in, until all are
    // reported again or the time is up; nullopt after telling the user
    // which blocks did not come (`outcome` says what that means).
    std::optional<TConfigSnapshot> ReadBoard(const std::vector<BlockKey>& keys,
                                             const QString& outcome);
    // Waits until every block was reported again or the time is up.
    void WaitForReports(const TBlockCollector& collector);
    bool Connected(const QString& outcome);
    void Restore(const TConfigSnapshot& board, const TConfigSnapshot& file);

    TLink& link_;
    const TConfigDialogs& dialogs_;
    std::function<void()> drain_;
    bool busy_ = false;
};

}  // namespace sky::console
