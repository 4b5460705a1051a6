#pragma once
// Reading the board's whole configuration, comparing it with a saved one and
// the packets that write a saved one back. The board's answers arrive through
// the link, which keeps every saved block; a block counts as read when it has
// been reported again since the read began. Reads and writes follow the
// link's rule for requests (AnswerWait) and go on in rounds (TransferRounds);
// time is passed in, so the window and the command-line tool drive the same
// steps and tests step them by hand.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "link/answer_wait.h"
#include "link/config_memory.h"
#include "link/transfer_rounds.h"

namespace sky::console {

// Every block of the registry.
std::vector<BlockKey> SavedBlockKeys();
// The blocks of a configuration, in its order.
std::vector<BlockKey> BlockKeysOf(const TConfigSnapshot& config);
// The link's copies of the given blocks, in the registry's order.
TConfigSnapshot SnapshotOf(const TConfigMemory& memory, const std::vector<BlockKey>& keys);

// Hands a packet to the link (and, in the window, lets events in).
using SendConfig = std::function<void(const ConfigPacket&)>;

class TBlockCollector {
public:
    // Remembers how many reports of each block the link has seen so far.
    TBlockCollector(const TConfigMemory& memory, std::vector<BlockKey> keys);

    // The requests to send, each once (one request reports every camera piece).
    std::vector<ConfigPacket> Requests() const { return requests_; }
    // Sends every request at `now`.
    void Start(uint64_t now, const SendConfig& send);
    // After messages arrived or time passed: a request whose blocks all came
    // is answered; one without for a second is asked again, three tries in
    // all. When the tries are over and blocks are missing, another round asks
    // for them while each round brings blocks.
    void Step(uint64_t now, const SendConfig& send);
    // Every block reported since the collection began.
    bool Complete() const { return Missing().empty(); }
    // Given up: the last round brought no block.
    bool Failed() const { return failed_; }
    bool Done() const { return Complete() || failed_; }
    std::vector<BlockKey> Missing() const;
    TConfigSnapshot Snapshot() const { return SnapshotOf(memory_, keys_); }

private:
    // Every block of request `i` reported since the collection began.
    bool Answered(size_t i) const;
    void Ask(size_t i, uint64_t now, const SendConfig& send);

    const TConfigMemory& memory_;
    std::vector<BlockKey> keys_;
    std::vector<uint32_t> reports_at_start_;
    std::vector<ConfigPacket> requests_;
    AnswerWait wait_;
    TransferRounds rounds_;
    bool failed_ = false;
};

// Writes the blocks of a configuration that differ on the board and reads
// them back; blocks that still differ are written again and read again (a
// resent block is harmless), three tries in all, as any request.
class TConfigWrite {
public:
    enum class State {
        kWriting,
        kWritten,  // every block reads back as the target
        kNotRead,  // the read-back lost blocks: Missing() names them
        kDiffers,  // blocks still differ: ReadBack() holds what the board reports
    };

    // board: the blocks as read from the board just before.
    TConfigWrite(const TConfigMemory& memory, TConfigSnapshot board, TConfigSnapshot target)
        : memory_(memory), board_(std::move(board)), target_(std::move(target)) {}

    // Writes what differs on the board and asks for the read-back.
    void Start(uint64_t now, const SendConfig& send);
    void Step(uint64_t now, const SendConfig& send);
    State state() const { return state_; }
    bool Done() const { return state_ != State::kWriting; }
    std::vector<BlockKey> Missing() const { return read_back_->Missing(); }
    TConfigSnapshot ReadBack() const { return read_back_->Snapshot(); }

private:
    void Round(const TConfigSnapshot& board, uint64_t now, const SendConfig& send);

    const TConfigMemory& memory_;
    TConfigSnapshot board_;
    TConfigSnapshot target_;
    std::optional<TBlockCollector> read_back_;
    int tries_ = 0;
    State state_ = State::kWriting;
};

// One field whose value differs between the board and the file.
struct FieldDifference {
    BlockKey key;
    std::string field;
    std::string board;  // empty when the board did not report the block
    std::string file;
    bool operator==(const FieldDifference&) const = default;
};

// The fields of the file's blocks that differ on the board. A block whose
// bytes differ only where no field shows gives the field "bytes" in hex.
std::vector<FieldDifference> CompareConfigs(const TConfigSnapshot& board,
                                            const TConfigSnapshot& file);
// "27/2 general, safe_altitude_m: board 100, file 120".
std::string DifferenceText(const FieldDifference& d, const char* board_word = "board");

// The writes that make the board hold the file: each block whose bytes
// differ, in the registry's order.
std::vector<ConfigPacket> RestorePackets(const TConfigSnapshot& board, const TConfigSnapshot& file);

// The text for a list of blocks: "27/3 mode_channel, 28/1 camera_pan".
std::string BlockListText(const std::vector<BlockKey>& keys);
// "The board did not report 27/3 mode_channel (asked 3 times)."
std::string NotReportedText(const std::vector<BlockKey>& missing);

}  // namespace sky::console
