/*
 * Converts slot paths to the text of a list file and back. ReadVoiceListFile loads the bytes under
 * a size limit and hands them to ParseVoiceList, which takes off one line at a time and stores it
 * by its line number. A defect ends the parse, so callers get either a full array or nothing.
 */
#include "voicebinder/voice_list.h"

#include "base/file_io.h"
#include "voicebinder/shown_text.h"

namespace sky::voice {

namespace {

constexpr std::string_view kHeaderLine = "Path";
constexpr size_t kShownBytes = 40;

}  // namespace

std::string FormatVoiceList(const VoiceSlotPaths& paths) {
    std::string text = std::string(kHeaderLine) + "\r\n";
    for (const std::string& p : paths) text += p + "\r\n";
    return text;
}

std::optional<VoiceSlotPaths> ParseVoiceList(std::string_view text, std::string* error) {
    const auto fail = [error](size_t line, const std::string& why) {
        if (error) *error = "line " + std::to_string(line) + ": " + why;
        return std::nullopt;
    };
    // The loop below would not run for empty text, and the missing header would pass as a list of
    // empty paths.
    if (text.empty()) return fail(1, "the list is empty, expected \"Path\"");
    VoiceSlotPaths paths;
    for (size_t line = 1; !text.empty(); ++line) {
        size_t end = text.find('\n');
        std::string_view row = text.substr(0, end);
        // A last line without a line feed uses up the text and ends the loop; a final line feed
        // adds no extra row.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        // A path cut at a zero byte would name some other file.
        if (row.find('\0') != std::string_view::npos) return fail(line, "holds a zero byte");
        if (line == 1) {
            if (row != kHeaderLine) {
                return fail(1, "expected \"Path\", found \"" +
                                   ShownText(row.substr(0, kShownBytes)) + "\"");
            }
        } else if (line - 2 < paths.size()) {
            paths[line - 2] = std::string(row);
        }
    }
    return paths;
}

std::optional<VoiceSlotPaths> ReadVoiceListFile(const std::string& path, std::string* error) {
    auto bytes = ReadRegularFile(path, kMaxVoiceListBytes, error);
    if (!bytes) return std::nullopt;
    std::string why;
    auto paths = ParseVoiceList(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &why);
    // The parser knows only the line, so its message is collected in why and the file name is put
    // in front.
    if (!paths && error) *error = "List file \"" + path + "\": " + why;
    return paths;
}

}  // namespace sky::voice
