/*
 * Writes a configuration snapshot as lines of text and reads it back, checking it strictly against
 * the block registry. The hex bytes on a block line are the data; the field lines after it are
 * recomputed from those bytes and compared, so an edited field is refused, not applied. The parser
 * checks the header, then passes the lines one by one to handlers that open, check and close
 * blocks, and stops at the first error with its line number. A configuration comes out only once
 * the end line has confirmed that the blocks required by the file's version are present.
 */
#include "config/config_file.h"

#include <algorithm>
#include <charconv>

#include "base/file_io.h"

namespace sky::console {

// The version follows directly, so the final blank belongs to the header: ParseNumber would not
// skip it. Changing this text makes files saved earlier unreadable.
const char* const kConfigFileHeader = "Talvane Q autopilot configuration, version ";

namespace {

const char* const kBlockWord = "block";
const char* const kEndWord = "end";

// The field lines of a block: none for a block saved as raw bytes only.
std::vector<FieldText> FileFields(const ConfigBlockInfo& info, std::span<const uint8_t> raw) {
    return info.describe != nullptr ? info.describe(raw) : std::vector<FieldText>{};
}

std::string BlockTitle(const ConfigBlockInfo& info) {
    return BlockKeyText(info.key) + " " + info.name;
}

// The whole text must be a decimal int: "-5" passes, while "+5", " 5", "5x", an empty text and an
// overflowing number give nothing.
std::optional<int> ParseNumber(std::string_view text) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

// "27/2", "28/1" or "43", as a block of the registry.
const ConfigBlockInfo* ParseBlockKey(std::string_view text) {
    const size_t slash = text.find('/');
    const auto family = ParseNumber(text.substr(0, slash));
    // The check comes before the cast, so only these three numbers become a BlockFamily.
    if (!family || (*family != 27 && *family != 28 && *family != 43)) return nullptr;
    BlockKey key{static_cast<BlockFamily>(*family), 0};
    if (slash != std::string_view::npos) {
        const auto id = ParseNumber(text.substr(slash + 1));
        if (!id || *id < 0 || *id > 255) return nullptr;
        key.id = static_cast<uint8_t>(*id);
    }
    const ConfigBlockInfo* info = FindConfigBlock(key);
    // Turning the key back into text allows one spelling per block: "27/02" parses to the numbers
    // of "27/2" but is refused because the texts differ.
    return info != nullptr && BlockKeyText(key) == text ? info : nullptr;
}

// Two digits per byte in either case, so "0aFF" gives 10 and 255. An odd number of digits is
// refused before the loop, which therefore never reads past the text.
std::optional<std::vector<uint8_t>> ParseHex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint8_t b = 0;
        const char* first = text.data() + 2 * i;
        const auto [end, ec] = std::from_chars(first, first + 2, b, 16);
        // Parsing stops quietly at a character that is no hex digit: "4g" yields 4 after one
        // character, and only the end check catches it.
        if (ec != std::errc() || end != first + 2) return std::nullopt;
        bytes[i] = b;
    }
    return bytes;
}

// Splits off the text up to the first blank; the rest follows that blank.
std::string_view Word(std::string_view& text) {
    // Without a blank the whole text is the word and nothing remains. Blanks are not merged, so
    // two in a row produce an empty word, which Block refuses.
    const size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    return word;
}

// Good for one text only: the state is not reset and Run moves the result out. The handlers return
// true to go on; on a problem they record it through Error and return false, which Run turns into
// a failed result.
class Parser {
public:
    ConfigFileResult Run(std::string_view text) {
        std::vector<std::string_view> lines;
        // The <= allows a last pass at the very end of the text: "a\nb\n" gives "a", "b" and an
        // empty line, which is dropped after the loop. An empty text thus ends up with no lines at
        // all.
        for (size_t start = 0; start <= text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(start, end - start);
            // Accepts files with CR LF line ends.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines.push_back(line);
            start = end + 1;
        }
        if (!lines.empty() && lines.back().empty()) lines.pop_back();  // the final line break

        if (lines.empty()) return Fail("this is not an autopilot configuration file");
        if (!Header(lines[0])) return Failed();
        for (size_t i = 1; i < lines.size(); ++i) {
            line_ = static_cast<int>(i + 1);
            const std::string_view line = lines[i];
            // Blank lines and remarks are skipped before the ended_ check, so they may also follow
            // the end line. The header is checked earlier and must be the very first line.
            if (line.empty() || line.front() == '#') continue;
            if (ended_) return Fail("text after the end line");
            if (!Line(line)) return Failed();
        }
        if (!ended_) {
            line_ = static_cast<int>(lines.size());
            return Fail("the file ends before its end line; it may have been cut short");
        }
        return {std::move(config_), {}};
    }

private:
    bool Header(std::string_view line) {
        line_ = 1;
        const std::string_view header = kConfigFileHeader;
        if (line.substr(0, header.size()) != header) {
            return Error("this is not an autopilot configuration file");
        }
        const auto version = ParseNumber(line.substr(header.size()));
        if (!version || *version < 1) return Error("the version is not a number");
        // Older versions are accepted; version_ later tells End which blocks such a file must
        // hold.
        if (*version > ConfigFileVersion()) {
            return Error("version " + std::to_string(*version) +
                         " is newer than this station reads (up to " +
                         std::to_string(ConfigFileVersion()) + ")");
        }
        version_ = *version;
        return true;
    }

    bool Line(std::string_view line) {
        std::string_view rest = line;
        const std::string_view first = Word(rest);
        // "end" counts only when nothing follows it. "end x" falls through to the error below,
        // since "end" is no block key.
        if (first == kEndWord && rest.empty()) return End();
        if (first == kBlockWord) return Block(rest);
        const ConfigBlockInfo* info = ParseBlockKey(first);
        if (info == nullptr) {
            return Error("expected a block, a field or the end, found \"" + std::string(line) +
                         "\"");
        }
        return Field(*info, rest);
    }

    bool Block(std::string_view rest) {
        // The previous block is closed first, so a field missing from its tail is reported at the
        // line of this new block.
        if (!CloseBlock()) return false;
        const std::string_view id = Word(rest);
        const std::string_view name = Word(rest);
        const std::string_view hex = Word(rest);
        if (id.empty() || name.empty() || hex.empty() || !rest.empty()) {
            return Error("a block line is \"block <id> <name> <bytes in hex>\"");
        }
        const ConfigBlockInfo* info = ParseBlockKey(id);
        if (info == nullptr) return Error("unknown block " + std::string(id));
        if (name != info->name) {
            return Error("block " + std::string(id) + " is \"" + info->name + "\", not \"" +
                         std::string(name) + "\"");
        }
        if (config_.Find(info->key) != nullptr) return Error(BlockTitle(*info) + " appears twice");
        const auto raw = ParseHex(hex);
        if (!raw) return Error("the bytes of " + BlockTitle(*info) + " are not hex digits");
        // The size must match exactly. This guarantees the describe function and later users of
        // the snapshot a block of full length.
        if (raw->size() != BlockSize(info->key)) {
            return Error(BlockTitle(*info) + " has " + std::to_string(raw->size()) +
                         " bytes; it needs " + std::to_string(BlockSize(info->key)));
        }
        config_.blocks.push_back({info->key, *raw});
        open_ = info;
        // The expected texts come from the bytes just read. For an ATOL block whose course_half is
        // 135 the list holds takeoff_course with "270", so a line saying 271 is refused.
        expected_ = FileFields(*info, *raw);
        next_field_ = 0;
        return true;
    }

    bool Field(const ConfigBlockInfo& info, std::string_view rest) {
        // Registry entries are compared by address. With no block open, open_ is null and matches
        // no entry.
        if (open_ != &info) {
            return Error("a field of " + BlockTitle(info) + " outside its block");
        }
        const std::string_view name = Word(rest);
        if (next_field_ >= expected_.size()) {
            return Error(BlockTitle(info) + " has no further field, found \"" + std::string(name) +
                         "\"");
        }
        // Fields must appear in the order of the list, without gaps or repeats.
        const FieldText& want = expected_[next_field_++];
        if (name != want.name) {
            return Error("expected the field " + want.name + " of " + BlockTitle(info) +
                         ", found \"" + std::string(name) + "\"");
        }
        // The value is all the rest of the line, not one word, so it may contain blanks.
        if (rest != want.value) {
            return Error(want.name + " of " + BlockTitle(info) + " reads \"" + std::string(rest) +
                         "\", but the block's bytes give \"" + want.value + "\"");
        }
        return true;
    }

    // Does nothing when no block is open, so Block and End can call it unconditionally.
    bool CloseBlock() {
        if (open_ != nullptr && next_field_ < expected_.size()) {
            return Error(BlockTitle(*open_) + " lacks its field " + expected_[next_field_].name);
        }
        open_ = nullptr;
        return true;
    }

    bool End() {
        if (!CloseBlock()) return false;
        for (const ConfigBlockInfo& info : ConfigBlocks()) {
            // A block introduced after the file's version may be absent: with since_version 2, a
            // version 1 file loads without it. If it is there, it is kept.
            if (info.since_version <= version_ && config_.Find(info.key) == nullptr) {
                return Error(BlockTitle(info) + " is missing");
            }
        }
        // Registry order, whatever the file's order: blocks are written back in it.
        std::vector<TSavedBlock> ordered;
        for (const ConfigBlockInfo& info : ConfigBlocks()) {
            if (const TSavedBlock* b = config_.Find(info.key)) ordered.push_back(*b);
        }
        // Find returned pointers into the old list, so ordered holds copies and the list is
        // replaced only after the loop.
        config_.blocks = std::move(ordered);
        ended_ = true;
        return true;
    }

    // Returns false so that a handler can record the message and leave in one statement.
    bool Error(const std::string& text) {
        error_ = "line " + std::to_string(line_) + ": " + text;
        return false;
    }
    ConfigFileResult Fail(const std::string& text) {
        Error(text);
        return Failed();
    }
    ConfigFileResult Failed() { return {std::nullopt, error_}; }

    TConfigSnapshot config_;
    std::string error_;
    int line_ = 1;
    int version_ = 1;
    bool ended_ = false;
    // Null between blocks. expected_ and next_field_ have meaning only while this is set.
    const ConfigBlockInfo* open_ = nullptr;
    std::vector<FieldText> expected_;
    size_t next_field_ = 0;
};

}  // namespace

// The pointer refers into blocks and is invalid once that vector changes.
const TSavedBlock* TConfigSnapshot::Find(BlockKey key) const {
    const auto it = std::find_if(blocks.begin(), blocks.end(),
                                 [key](const TSavedBlock& b) { return b.key == key; });
    return it == blocks.end() ? nullptr : &*it;
}

// The current version is written, so the text reads back only if config holds every registry block
// up to that version; End refuses it otherwise.
std::string FormatConfigFile(const TConfigSnapshot& config) {
    std::string text = kConfigFileHeader + std::to_string(ConfigFileVersion()) + "\n";
    text +=
        "# Each block: \"block <id> <name> <bytes in hex>\", then \"<id> <field> <value>\".\n"
        "# Only the bytes are written back to the board; the fields must agree with them.\n";
    for (const TSavedBlock& block : config.blocks) {
        const ConfigBlockInfo* info = FindConfigBlock(block.key);
        // A key unknown to the registry has no name to write, so its block is left out.
        if (info == nullptr) continue;
        const std::string id = BlockKeyText(block.key);
        text +=
            std::string(kBlockWord) + " " + id + " " + info->name + " " + HexText(block.raw) + "\n";
        for (const FieldText& field : FileFields(*info, block.raw)) {
            text += id + " " + field.name + " " + field.value + "\n";
        }
    }
    // The parser needs this line to tell a complete file from one cut short.
    text += std::string(kEndWord) + "\n";
    return text;
}

ConfigFileResult ParseConfigFile(std::string_view text) { return Parser().Run(text); }

ConfigFileResult ReadConfigFile(const std::string& path) {
    std::string error;
    const auto bytes = ReadRegularFile(path, kMaxConfigFileSize, &error);
    if (!bytes) return {std::nullopt, error};
    ConfigFileResult result = ParseConfigFile(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!result.config) result.error = "\"" + path + "\", " + result.error;
    return result;
}

// Returns the error text, or nothing on success, so a result that holds a value means failure.
std::optional<std::string> WriteConfigFile(const std::string& path, const TConfigSnapshot& config) {
    const std::string text = FormatConfigFile(config);
    std::string error;
    if (!WriteFileAtomically(
            path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), &error)) {
        return error;
    }
    return std::nullopt;
}

}  // namespace sky::console
