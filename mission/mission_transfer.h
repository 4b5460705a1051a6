#pragma once
// Mission upload and read-back as one state machine that never reports a
// failure as success. It sends through the link's packet builder; the window
// (or the command-line tool) calls Tick every 300 ms and hands it every
// received item message. Time comes from an injected clock.
//
// Write: one line per tick, from line 0 up to and including the first end
// marker (at most 200 lines). Then the lines are read back with the ordinary
// line requests and compared with what was sent; lines that differ or whose
// answer never came are written and read again, for at most 3 rounds.
// Read: request line 0; every line that arrives is kept and the next line
// requested, until an end marker arrives. A request unanswered for 1 s is
// asked again, at most 3 times; then the transfer ends and says which line
// the board did not answer. The list takes a read mission only when complete.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mission/mission_list.h"

namespace sky {
class TPacketBuilder;
}  // namespace sky

namespace sky::console {

enum class ItemOutcome {
    Ignored,    // short payload, a line the list cannot hold, or not the line awaited
    Requested,  // kept, the next line requested
    Completed,  // an end marker: the list now holds the board's mission
    Compared,   // a line of the write's check
};

// How a transfer ended.
struct TTransferOutcome {
    enum class Kind {
        written,       // every line read back equal
        write_failed,  // line `line` still differs after the last round
        read,          // the board's mission is in the list
        read_failed,   // the board did not answer for line `line`
    };
    Kind kind = Kind::written;
    uint8_t line = 0;        // 0-based
    size_t lines = 0;        // lines written or read
    bool no_answer = false;  // a failed write whose last round went unanswered
    bool ok() const { return kind == Kind::written || kind == Kind::read; }
};

// What the window and the command-line tool say about an outcome (lines
// numbered from 1, as the listing shows them). Empty for a completed read.
std::string TransferOutcomeText(const TTransferOutcome& outcome);

class TMissionTransfer {
public:
    static constexpr uint64_t kAnswerWaitMs = 1000;  // for each line request
    static constexpr int kReAsks = 3;                // requests asked again before giving up
    static constexpr int kRounds = 3;                // writes of a line before it counts as failed
    static constexpr uint64_t kTickMs = 300;

    using Clock = std::function<uint64_t()>;  // milliseconds, never going back

    TMissionTransfer(TPacketBuilder& builder, Clock clock)
        : builder_(builder), clock_(std::move(clock)) {}

    bool busy() const { return phase_ != Phase::idle; }
    bool writing() const { return phase_ == Phase::writing; }
    bool checking() const { return phase_ == Phase::checking; }
    bool reading() const { return phase_ == Phase::reading; }

    // The Write button's caption: "Write", the line being sent ("12...") or
    // the line being checked ("Check 12...").
    std::string WriteCaption() const;

    // Takes a copy of the lines up to and including the first end marker (at
    // most 200); nothing is sent before the first tick.
    void StartWrite(std::span<const TMissionItem> lines);
    // selected := 0 and the request for line 0.
    void StartRead(TMissionList& list);

    // The 300 ms tick: the next line of a write, the start of its check, or
    // a request asked again (or given up) after its wait.
    void Tick();

    // Every item message. During a read or a write's check only the line
    // awaited counts; while idle, a line the board sends on its own is
    // stored in the list and the following line requested.
    ItemOutcome OnMissionItem(std::span<const uint8_t> payload, TMissionList& list);

    // The outcome of the transfer that ended last, handed out once.
    std::optional<TTransferOutcome> TakeOutcome();

private:
    enum class Phase { idle, writing, checking, reading };

    void Ask(uint8_t line);
    void AskNextCheck();
    void EndRound();
    void Finish(TTransferOutcome outcome);
    void SendLine(uint8_t line);

    TPacketBuilder& builder_;
    Clock clock_;
    Phase phase_ = Phase::idle;

    // The write: the lines sent, which still wait to be sent or checked, the
    // round, and the position in this round's lists.
    std::vector<TMissionItem> lines_;
    std::vector<uint8_t> to_send_;
    std::vector<uint8_t> to_check_;
    std::vector<uint8_t> failed_;     // lines to write and check again next round
    std::vector<uint8_t> unchecked_;  // lines to check next round (the board went quiet)
    size_t at_ = 0;
    int round_ = 0;
    bool unanswered_ = false;  // this round ended on a request the board never answered
    bool check_started_ = false;

    // The line asked for, when, and how often it was asked again.
    uint8_t awaited_ = 0;
    uint64_t asked_at_ = 0;
    int re_asks_ = 0;

    // A read: the board's lines until the end marker arrives.
    std::array<TMissionItem, mission::kMaxLines> received_{};

    std::optional<TTransferOutcome> outcome_;
};

// Write and Read may start only with the port open and no transfer running.
inline bool TransferButtonsEnabled(bool connected, const TMissionTransfer& transfer) {
    return connected && !transfer.busy();
}

// The request for one line (type 157 with the index).
void RequestMissionLine(TPacketBuilder& builder, uint8_t index);

}  // namespace sky::console
