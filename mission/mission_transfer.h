#pragma once
// Mission upload and read-back as one state machine that never reports a
// failure as success. It sends through the link's packet builder; the window
// (or the command-line tool) calls Tick every 300 ms and hands it every
// received item message. Time comes from an injected clock.
//
// Write: one line per tick, from line 0 up to and including the first end
// marker (at most 200 lines). Then the lines are read back one by one and
// compared with what was sent. Every request waits for its own line
// (AnswerWait): a line that does not come back as sent within a second is
// written again and asked for again, three tries in all. What a round leaves
// unconfirmed is tried in another round, while each round lowers the count,
// up to ten rounds; two lines in a row without any answer end a round early,
// since the board has stopped answering.
// Read: request line 0; every line that arrives is kept and the next line
// requested, until an end marker arrives. Each request is tried three times
// a second apart; a read that got lines since its last loss goes on from the
// line lost, again in rounds. The list takes a read mission only when complete.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/answer_wait.h"
#include "link/transfer_rounds.h"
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
        write_failed,  // line `line` was not confirmed after the last round
        read,          // the board's mission is in the list
        read_failed,   // the board did not answer for line `line`
    };
    Kind kind = Kind::written;
    uint8_t line = 0;  // 0-based
    size_t lines = 0;  // lines written or read
    // A failed write: the board stopped answering (no line of the last round
    // read back different, or it ended on lines without any answer), how
    // many lines are not confirmed, and how often line `line` was written.
    bool no_answer = false;
    size_t unconfirmed = 0;
    int tries = 0;
    bool ok() const { return kind == Kind::written || kind == Kind::read; }
};

// What the window and the command-line tool say about an outcome (lines
// numbered from 1, as the listing shows them). Empty for a completed read.
std::string TransferOutcomeText(const TTransferOutcome& outcome);

class TMissionTransfer {
public:
    static constexpr uint64_t kAnswerWaitMs = RetryRules{}.wait_ms;  // for each line request
    static constexpr uint64_t kTickMs = 300;
    // Lines in a row given up without any answer: the board stopped answering.
    static constexpr int kSilentLines = 2;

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

    // The 300 ms tick: the next line of a write, the start of a round's
    // check, the request after a line written again, or a request asked
    // again (or given up) after its wait.
    void Tick();

    // Every item message. During a read or a write's check only the line
    // awaited counts; while idle, a line the board sends on its own is
    // stored in the list and the following line requested.
    ItemOutcome OnMissionItem(std::span<const uint8_t> payload, TMissionList& list);

    // The outcome of the transfer that ended last, handed out once.
    std::optional<TTransferOutcome> TakeOutcome();

private:
    enum class Phase { idle, writing, checking, reading };

    // A line of a round's check; `rewrite`: written again before it is asked for.
    struct Check {
        uint8_t line;
        bool rewrite;
    };

    void AskCheck();
    void NextCheck();
    // The line being checked was given up after its last try.
    void CheckLost();
    void EndRound();
    void Finish(TTransferOutcome outcome);
    void SendLine(uint8_t line);
    void Rewrite(uint8_t line);
    void AskLine(uint8_t line);

    TPacketBuilder& builder_;
    Clock clock_;
    Phase phase_ = Phase::idle;
    AnswerWait wait_;
    TransferRounds rounds_;

    // The write: the lines sent and how often each was written; the round's
    // check, the position in it and what it found.
    std::vector<TMissionItem> lines_;
    std::vector<int> writes_;
    size_t sent_ = 0;  // lines of the first round sent
    std::vector<Check> checks_;
    size_t at_ = 0;
    bool check_started_ = false;
    std::optional<uint8_t> request_due_;  // asked for on the next tick, after its rewrite
    bool answered_ = false;               // the line being checked came back, though different
    int silent_lines_ = 0;
    std::vector<uint8_t> differing_;   // came back different after every try
    std::vector<uint8_t> unanswered_;  // never came back
    std::vector<uint8_t> unchecked_;   // not asked for: the board had stopped answering

    // A read: the line asked for, the lines so far until the end marker arrives.
    uint8_t awaited_ = 0;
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
