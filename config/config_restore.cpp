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
    for (const ConfigBlockInfo& info : ConfigBlocks()) {
        if (std::find(keys.begin(), keys.end(), info.key) == keys.end()) continue;
        const auto raw = memory.Get(info.key);
        snapshot.blocks.push_back({info.key, {raw.begin(), raw.end()}});
    }
    return snapshot;
}

TBlockCollector::TBlockCollector(const TConfigMemory& memory, std::vector<BlockKey> keys)
    : memory_(memory), keys_(std::move(keys)) {
    for (BlockKey key : keys_) reports_at_start_.push_back(memory_.Reports(key));
}

std::vector<ConfigPacket> TBlockCollector::Requests() const {
    std::vector<ConfigPacket> requests;
    for (BlockKey key : keys_) {
        ConfigPacket request = BlockRequest(key);
        if (std::find(requests.begin(), requests.end(), request) == requests.end()) {
            requests.push_back(std::move(request));
        }
    }
    return requests;
}

std::vector<BlockKey> TBlockCollector::Missing() const {
    std::vector<BlockKey> missing;
    for (size_t i = 0; i < keys_.size(); ++i) {
        if (memory_.Reports(keys_[i]) == reports_at_start_[i]) missing.push_back(keys_[i]);
    }
    return missing;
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

}  // namespace sky::console
