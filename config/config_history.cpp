/*
 * Stores a board's configuration as configuration-file text, describes how each stored snapshot
 * differs from the one before, and merges chosen fields of a snapshot into the board's present
 * blocks. Record either refreshes the time of an identical last snapshot or inserts a new one, and
 * leaves a refusal flag that TakeNotice reads, so TakeNotice belongs after Record. List parses the
 * stored text back and compares neighbours. PatchFields works on parsed snapshots alone, without
 * the store: it finds which bytes belong to a field by changing them and watching which described
 * values move.
 */
#include "config/config_history.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <set>

#include "store/settings_store.h"

namespace sky::console {
namespace {

// A key without a registry entry yields no fields, so callers see an empty list rather than an
// error.
std::vector<FieldText> FieldsOf(BlockKey key, std::span<const uint8_t> raw) {
    const ConfigBlockInfo* info = FindConfigBlock(key);
    return info != nullptr ? DescribeFields(*info, raw) : std::vector<FieldText>{};
}

// Indexes of the fields whose text differs.
std::set<size_t> ChangedFields(const std::vector<FieldText>& a, const std::vector<FieldText>& b) {
    std::set<size_t> changed;
    // Fields pair up by position, and the comparison stops at the shorter list: a field present on
    // one side only is not reported.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].value != b[i].value) changed.insert(i);
    }
    return changed;
}

std::string BlockTitle(BlockKey key) {
    const ConfigBlockInfo* info = FindConfigBlock(key);
    return BlockKeyText(key) + (info != nullptr ? std::string(" ") + info->name : "");
}

// The block with the wanted fields' bytes from the snapshot. A byte that
// shows in wanted fields only is copied whole; a byte shared with other
// fields bit by bit, each bit going with the fields it shows in.
std::optional<std::vector<uint8_t>> PatchBlock(BlockKey key, const std::vector<uint8_t>& board,
                                               const std::vector<uint8_t>& snapshot,
                                               const std::set<size_t>& wanted) {
    // Both byte vectors must have the same length, since the loop indexes snapshot with board's
    // indexes; PatchFields checks this before calling.
    const std::vector<FieldText> before = FieldsOf(key, board);
    std::vector<uint8_t> patched = board;
    for (size_t i = 0; i < board.size(); ++i) {
        if (board[i] == snapshot[i]) continue;
        // Each trial starts again from the board's bytes, so the fields that change are due to
        // this one byte and not to bytes patched earlier.
        std::vector<uint8_t> trial = board;
        trial[i] = snapshot[i];
        const std::set<size_t> shows = ChangedFields(before, FieldsOf(key, trial));
        if (shows.empty()) continue;  // no field shows this byte alone
        // std::includes needs sorted ranges, which std::set iteration gives. The byte is taken
        // whole only if every field it changes is wanted.
        if (std::includes(wanted.begin(), wanted.end(), shows.begin(), shows.end())) {
            patched[i] = snapshot[i];
            continue;
        }
        // The byte also changes an unwanted field, so its differing bits are tried one at a time.
        // With board 0x05 and snapshot 0x06, bits 0 and 1 differ; if bit 0 shows in wanted fields
        // only and bit 1 does not, the byte becomes 0x04.
        for (int bit = 0; bit < 8; ++bit) {
            const uint8_t mask = static_cast<uint8_t>(1u << bit);
            if (((board[i] ^ snapshot[i]) & mask) == 0) continue;
            trial = board;
            trial[i] = static_cast<uint8_t>(board[i] ^ mask);
            const std::set<size_t> bit_shows = ChangedFields(before, FieldsOf(key, trial));
            // A bit that changes no field by itself stays as the board has it.
            if (!bit_shows.empty() &&
                std::includes(wanted.begin(), wanted.end(), bit_shows.begin(), bit_shows.end())) {
                patched[i] = static_cast<uint8_t>(patched[i] ^ mask);
            }
        }
    }
    // The result must show exactly the wanted fields changed.
    const std::vector<FieldText> want = FieldsOf(key, snapshot);
    // Bytes and bits were judged one by one, but a field's text can depend on several together.
    // Describing the finished block catches a combination that misses a wanted value or disturbs
    // another field, and nullopt then refuses the patch.
    const std::vector<FieldText> got = FieldsOf(key, patched);
    for (size_t i = 0; i < got.size() && i < want.size() && i < before.size(); ++i) {
        const std::string& expected = wanted.contains(i) ? want[i].value : before[i].value;
        if (got[i].value != expected) return std::nullopt;
    }
    return patched;
}

}  // namespace

std::string BeforeUpdateMark(uint16_t new_build) {
    return std::string(kBeforeUpdateMark) + " to build " + std::to_string(new_build);
}

std::string FirmwareText(const StoredSnapshot& s) {
    return std::to_string(s.fw_major) + "." + std::to_string(s.fw_minor) + " build " +
           std::to_string(s.fw_build);
}

std::string UtcText(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    // gmtime_r returns null when the year does not fit in std::tm, and the text is then "?". The
    // 32-byte buffer below holds even a ten-digit year: 29 characters and the terminator.
    if (gmtime_r(&t, &utc) == nullptr) return "?";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

std::string FieldCountText(size_t n) { return std::to_string(n) + (n == 1 ? " field" : " fields"); }

int64_t SystemUtcSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

ConfigFileResult SnapshotConfig(const StoredSnapshot& s) { return ParseConfigFile(s.text); }

// The store is held by reference and must outlive this object.
ConfigHistory::ConfigHistory(SettingsStore& store, Clock utc_now)
    : store_(store), table_(store), utc_now_(std::move(utc_now)) {}

ConfigHistory::Recorded ConfigHistory::Record(const std::string& board,
                                              const TFirmwareVersion& firmware,
                                              const TConfigSnapshot& config,
                                              const std::string& mark) {
    // Cleared on every call, so the flag describes the latest Record only.
    refused_ = false;
    if (!table_.Writable()) {
        refused_ = true;
        return {};
    }
    const int64_t now = utc_now_();
    // A marked snapshot skips this comparison and is inserted even when nothing changed. An
    // unmarked one counts as seen again only if firmware version, build and every block match; the
    // same configuration under a new build gets its own entry.
    if (mark.empty()) {
        if (const auto last = table_.Latest(board); last && last->fw_major == firmware.major &&
                                                    last->fw_minor == firmware.minor &&
                                                    last->fw_build == firmware.build) {
            const ConfigFileResult previous = SnapshotConfig(*last);
            // If the last text cannot be parsed or the time cannot be noted, control falls through
            // and a full snapshot is inserted instead.
            if (previous.config && *previous.config == config && table_.NoteSeen(last->id, now)) {
                return {Outcome::kSeenAgain, last->id};
            }
        }
    }
    StoredSnapshot s;
    s.board = board;
    s.fw_major = firmware.major;
    s.fw_minor = firmware.minor;
    s.fw_build = firmware.build;
    s.taken_s = now;
    s.seen_s = now;
    s.text = FormatConfigFile(config);
    s.mark = mark;
    s.kept = !mark.empty();
    const auto id = table_.Insert(s);
    if (!id) {
        refused_ = true;
        return {};
    }
    // Trimming comes after a successful insert, so a failed insert does not cost the board an old
    // snapshot.
    table_.Trim(board, kSnapshotsPerBoard);
    return {Outcome::kStored, *id};
}

std::optional<std::string> ConfigHistory::TakeNotice() {
    if (!refused_ || told_) return std::nullopt;
    // told_ is never reset, so a ConfigHistory object gives its notice once, however many later
    // calls to Record are refused.
    told_ = true;
    return RefusalText();
}

std::string ConfigHistory::RefusalText() const {
    return store_.ReadOnly() ? kReadOnlyNotice : kUnusableNotice;
}

std::vector<HistoryEntry> ConfigHistory::List(const std::string& board) const {
    std::vector<HistoryEntry> entries;
    std::optional<TConfigSnapshot> previous;
    bool first = true;
    for (StoredSnapshot& s : table_.List(board)) {
        ConfigFileResult parsed = SnapshotConfig(s);
        std::string changes;
        if (!parsed.config) {
            changes = "unreadable";
        } else if (first) {
            changes = "first snapshot";
        } else if (!previous) {
            changes = "all fields";  // the one before could not be read
        } else {
            const size_t n = CompareConfigs(*previous, *parsed.config).size();
            changes = n == 0 ? "no field changed" : FieldCountText(n);
        }
        first = false;
        // An unreadable snapshot leaves previous empty, which is why the next readable one says
        // "all fields". The move must follow the comparison above, which still reads
        // parsed.config.
        previous = std::move(parsed.config);
        entries.push_back({std::move(s), std::move(changes)});
    }
    return entries;
}

std::string ChangeText(const FieldDifference& d, const std::string& a_word,
                       const std::string& b_word) {
    const std::string a = d.board.empty() ? "not present" : d.board;
    return BlockTitle(d.key) + ", " + d.field + ": " + a_word + " " + a + ", " + b_word + " " +
           d.file;
}

PatchResult PatchFields(const TConfigSnapshot& board, const TConfigSnapshot& snapshot,
                        const std::vector<FieldRef>& fields) {
    TConfigSnapshot target;
    // Walking the snapshot's blocks keeps the target in the snapshot's block order, whatever the
    // order of the requested fields.
    for (const TSavedBlock& saved : snapshot.blocks) {
        std::vector<std::string> names;
        for (const FieldRef& f : fields) {
            if (f.key == saved.key) names.push_back(f.field);
        }
        if (names.empty()) continue;
        const TSavedBlock* now = board.Find(saved.key);
        const bool whole = std::find(names.begin(), names.end(), "bytes") != names.end();
        // Without a board block of equal size there are no bytes to merge with, so the saved block
        // is taken whole, as it is for the field "bytes". Field names are not checked on this
        // path.
        if (now == nullptr || now->raw.size() != saved.raw.size() || whole) {
            target.blocks.push_back(saved);
            continue;
        }
        const std::vector<FieldText> described = FieldsOf(saved.key, saved.raw);
        std::set<size_t> wanted;
        for (const std::string& name : names) {
            const auto it = std::find_if(described.begin(), described.end(),
                                         [&](const FieldText& f) { return f.name == name; });
            if (it == described.end()) {
                return {std::nullopt, BlockTitle(saved.key) + " has no field " + name};
            }
            // The position in the snapshot's description is the field's index in PatchBlock; a
            // name given twice collapses in the set.
            wanted.insert(static_cast<size_t>(it - described.begin()));
        }
        const auto patched = PatchBlock(saved.key, now->raw, saved.raw, wanted);
        if (!patched) {
            std::string list;
            for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
            return {std::nullopt, "The field(s) " + list + " of " + BlockTitle(saved.key) +
                                      " share their bytes with other fields and cannot be "
                                      "restored alone; restore the whole block instead."};
        }
        target.blocks.push_back({saved.key, *patched});
    }
    // The loop above visits only blocks the snapshot has, so a field of an absent block would
    // otherwise be dropped silently.
    for (const FieldRef& f : fields) {
        if (snapshot.Find(f.key) == nullptr) {
            return {std::nullopt, "The snapshot has no block " + BlockKeyText(f.key)};
        }
    }
    return {std::move(target), {}};
}

}  // namespace sky::console
