#pragma once
// The snapshot taken before a firmware update: the whole configuration is
// read and stored, marked and kept, before the bootloader is called. When the
// board comes back after the update, the snapshot is named with the new build
// and offered for comparing, once.

#include <cstdint>
#include <optional>
#include <string>

#include "config/config_history.h"
#include "link/link.h"

namespace sky::console {

class TUpdateSnapshot {
public:
    // How long the board has to report every block.
    static constexpr int64_t kAnswerMs = 3000;

    enum class State {
        kIdle,
        kReading,   // requests sent, waiting for the blocks
        kTaken,     // read and stored: the update may call the bootloader
        kNoAnswer,  // not every block came, or nothing could be stored
    };

    TUpdateSnapshot(TLink& link, ConfigHistory& history, std::string board = kUnknownBoard)
        : link_(link), history_(history), board_(std::move(board)) {}

    // Asks the board for every block.
    void Start(int64_t now_ms);
    // After messages or a tick: stores the snapshot once every block came.
    State Step(int64_t now_ms);
    State state() const { return state_; }
    // What the user is told when the state is kNoAnswer.
    const std::string& why() const { return why_; }

    // The update ended; flashed: the bootloader took the whole image.
    void UpdateEnded(bool flashed);
    // The board named its firmware: after a flashed update, the snapshot is
    // marked with the new build and returned to offer comparing, once.
    std::optional<TConfigSnapshot> BoardBack(const TFirmwareVersion& now);
    // The stored snapshot (0 when none was stored).
    int64_t snapshot_id() const { return id_; }

private:
    TLink& link_;
    ConfigHistory& history_;
    std::string board_;
    State state_ = State::kIdle;
    std::optional<TBlockCollector> collector_;
    std::optional<TConfigSnapshot> taken_;
    int64_t started_ms_ = 0;
    int64_t id_ = 0;
    bool awaiting_board_ = false;
    std::string why_;
};

}  // namespace sky::console
