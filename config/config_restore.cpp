/*
 * Reads blocks back from the board, lists where they differ from a saved set, and rewrites the
 * differing ones until the two agree. The block memory counts the reports of each block, and a
 * collector calls a block fresh once its count has moved from the value noted in the constructor.
 * TConfigWrite builds on that: a round sends the packets RestorePackets picks, then makes a new
 * collector for the same blocks. Nothing here waits by itself, so the caller runs Start once and
 * then Step with the current time until Done().
 */
#include "config/config_restore.h"

#include <algorithm>

namespace sky::console {
namespace {

std::string BlockTitle(BlockKey key) {
    const ConfigBlockInfo* info = FindConfigBlock(key);
    return BlockKeyText(key) + (info != nullptr ? std::string(" ") + info->name : "");
}

std::span<const uint8_t> RawOf(const TSavedBlock* block) {
    return block != nullptr ? std::span<const uint8_t>(block->raw) : std::span<const uint8_t>();
}

}  // namespace

std::vector<BlockKey> SavedBlockKeys() {
    std::vector<BlockKey> keys;
    for (const ConfigBlockInfo& info : ConfigBlocks()) keys.push_back(info.key);
    return keys;
}

TConfigSnapshot SnapshotOf(const TConfigMemory& memory, const std::vector<BlockKey>& keys) {
    TConfigSnapshot snapshot;
    // Walking the registry instead of the keys fixes the order, drops unregistered keys and adds
    // no second block for a key listed twice.
    for (const ConfigBlockInfo& info : ConfigBlocks()) {
        if (std::find(keys.begin(), keys.end(), info.key) == keys.end()) continue;
        const auto raw = memory.Get(info.key);
        snapshot.blocks.push_back({info.key, {raw.begin(), raw.end()}});
    }
    return snapshot;
}

std::vector<BlockKey> BlockKeysOf(const TConfigSnapshot& config) {
    std::vector<BlockKey> keys;
    for (const TSavedBlock& block : config.blocks) keys.push_back(block.key);
    return keys;
}

TBlockCollector::TBlockCollector(const TConfigMemory& memory, std::vector<BlockKey> keys)
    : memory_(memory), keys_(std::move(keys)) {
    // Loops over keys_, since the parameter has been moved from. reports_at_start_ runs parallel
    // to keys_, while requests_ can be shorter because blocks with the same request share one
    // entry.
    for (BlockKey key : keys_) {
        reports_at_start_.push_back(memory_.Reports(key));
        ConfigPacket request = BlockRequest(key);
        if (std::find(requests_.begin(), requests_.end(), request) == requests_.end()) {
            requests_.push_back(std::move(request));
        }
    }
}

// Rebuilds each key's request to find the blocks that request i covers; one of them with an
// unchanged count keeps it open.
bool TBlockCollector::Answered(size_t i) const {
    for (size_t k = 0; k < keys_.size(); ++k) {
        if (BlockRequest(keys_[k]) == requests_[i] &&
            memory_.Reports(keys_[k]) == reports_at_start_[k]) {
            return false;
        }
    }
    return true;
}

void TBlockCollector::Ask(size_t i, uint64_t now, const SendConfig& send) {
    // The wait is noted before sending because send may let events in. The index doubles as the
    // request's id in wait_.
    wait_.Asked(static_cast<uint32_t>(i), now);
    send(requests_[i]);
}

void TBlockCollector::Start(uint64_t now, const SendConfig& send) {
    rounds_.Start(keys_.size());
    for (size_t i = 0; i < requests_.size(); ++i) Ask(i, now, send);
}

void TBlockCollector::Step(uint64_t now, const SendConfig& send) {
    if (Done()) return;
    // Answers are marked before Poll, so a request that has just been answered is not sent again.
    for (size_t i = 0; i < requests_.size(); ++i) {
        if (wait_.Waiting(static_cast<uint32_t>(i)) && Answered(i)) {
            wait_.Answered(static_cast<uint32_t>(i));
        }
    }
    wait_.Poll(now, [&](uint32_t i) { send(requests_[i]); });
    if (!wait_.idle() || Complete()) return;
    // Progress is counted in blocks, not requests: going from 5 missing to 2 earns another round,
    // staying at 2 ends in failure.
    if (!rounds_.Another(Missing().size())) {
        failed_ = true;
        return;
    }
    wait_.Clear();
    for (size_t i = 0; i < requests_.size(); ++i) {
        if (!Answered(i)) Ask(i, now, send);
    }
}

std::vector<BlockKey> TBlockCollector::Missing() const {
    std::vector<BlockKey> missing;
    for (size_t i = 0; i < keys_.size(); ++i) {
        if (memory_.Reports(keys_[i]) == reports_at_start_[i]) missing.push_back(keys_[i]);
    }
    return missing;
}

void TConfigWrite::Start(uint64_t now, const SendConfig& send) {
    tries_ = 0;
    Round(board_, now, send);
}

void TConfigWrite::Round(const TConfigSnapshot& board, uint64_t now, const SendConfig& send) {
    ++tries_;
    for (const ConfigPacket& packet : RestorePackets(board, target_)) send(packet);
    // Built after the writes, so a report that came in while they were being sent does not pass
    // for the read-back.
    read_back_.emplace(memory_, BlockKeysOf(target_));
    read_back_->Start(now, send);
}

void TConfigWrite::Step(uint64_t now, const SendConfig& send) {
    if (Done()) return;
    // Start must have run, as read_back_ is empty until the first round.
    read_back_->Step(now, send);
    if (!read_back_->Done()) return;
    if (read_back_->Failed()) {
        state_ = State::kNotRead;
        return;
    }
    // A copy is needed here: Round replaces the collector it came from.
    const TConfigSnapshot board = read_back_->Snapshot();
    if (RestorePackets(board, target_).empty()) {
        state_ = State::kWritten;
    } else if (tries_ < RetryRules{}.tries) {
        Round(board, now, send);
    } else {
        state_ = State::kDiffers;
    }
}

std::vector<FieldDifference> CompareConfigs(const TConfigSnapshot& board,
                                            const TConfigSnapshot& file) {
    std::vector<FieldDifference> differences;
    for (const TSavedBlock& saved : file.blocks) {
        const ConfigBlockInfo* info = FindConfigBlock(saved.key);
        if (info == nullptr) continue;
        const TSavedBlock* reported = board.Find(saved.key);
        const std::vector<FieldText> want = DescribeFields(*info, saved.raw);
        if (reported == nullptr) {
            for (const FieldText& f : want) differences.push_back({saved.key, f.name, "", f.value});
            continue;
        }
        if (reported->raw == saved.raw) continue;
        const std::vector<FieldText> got = DescribeFields(*info, RawOf(reported));
        const size_t before = differences.size();
        // Fields pair up by position. A describer may return an empty list for a short block; the
        // loop then finds nothing and the "bytes" entry reports the difference.
        for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
            if (got[i].value != want[i].value) {
                differences.push_back({saved.key, want[i].name, got[i].value, want[i].value});
            }
        }
        if (differences.size() == before) {  // only bytes that no field shows
            differences.push_back({saved.key, "bytes", HexText(reported->raw), HexText(saved.raw)});
        }
    }
    return differences;
}

std::string DifferenceText(const FieldDifference& d, const char* board_word) {
    const std::string board = d.board.empty() ? "not reported" : d.board;
    return BlockTitle(d.key) + ", " + d.field + ": " + board_word + " " + board + ", file " +
           d.file;
}

// Compares raw bytes, so a difference in a reserved byte also causes a write, as does a block the
// board lacks.
std::vector<ConfigPacket> RestorePackets(const TConfigSnapshot& board,
                                         const TConfigSnapshot& file) {
    std::vector<ConfigPacket> packets;
    for (const TSavedBlock& saved : file.blocks) {
        const TSavedBlock* reported = board.Find(saved.key);
        if (reported == nullptr || reported->raw != saved.raw) {
            packets.push_back(BlockWrite(saved.key, saved.raw));
        }
    }
    return packets;
}

std::string BlockListText(const std::vector<BlockKey>& keys) {
    std::string text;
    for (BlockKey key : keys) text += (text.empty() ? "" : ", ") + BlockTitle(key);
    return text;
}

std::string NotReportedText(const std::vector<BlockKey>& missing) {
    return "The board did not report " + BlockListText(missing) + " (asked " +
           std::to_string(RetryRules{}.tries) + " times).";
}

}  // namespace sky::console
