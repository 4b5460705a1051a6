/*
 * Works out which script lines a selection covers and puts numbers on them or takes them off. The
 * functions keep nothing between calls: the running number lives in the caller's LineNumbering.
 */
#include "terminal/line_numbers.h"

#include <algorithm>
#include <optional>

namespace sky::console {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::u16string DecimalText(int64_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

// Take "AB", "CD", "EF" with start 1 and length 4, so end is 5. The first line ends at p = 3,
// above the start and below the end, so first is 0 and n becomes 2. The second ends at p = 7, past
// the end, so the result is {0, 2}.
LineRange AffectedLines(const ScriptLines& lines, size_t selection_start, size_t selection_length) {
    if (selection_length == 0) return {0, lines.size()};
    const size_t s = selection_start;
    const size_t end = s + selection_length;
    // p is one past the end of line i (counted from 1), then past its break.
    size_t p = 1;
    std::optional<size_t> first;
    size_t n = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        p += lines[i].size();
        if (s < p && !first) {
            first = i;
            n = 1;
        }
        if (p < end && first) ++n;
        p += 2;
    }
    if (!first) return {};
    // A selection reaching past the last line counts one line too many, so n is cut to what
    // remains.
    return {*first, std::min(n, lines.size() - *first)};
}

std::u16string RemoveLineNumber(std::u16string_view line) {
    size_t at = 0;
    while (at < line.size() && line[at] == u' ') ++at;
    const size_t digits_from = at;
    while (at < line.size() && IsDigit(line[at])) ++at;
    if (at == digits_from) return std::u16string(line);
    // Just one blank goes, so indentation survives: "10  PRINT" becomes " PRINT".
    if (at < line.size() && line[at] == u' ') ++at;
    return std::u16string(line.substr(at));
}

void RemoveLineNumbers(ScriptLines& lines, LineRange range) {
    const size_t last = std::min(lines.size(), range.first + range.count);
    for (size_t i = range.first; i < last; ++i) lines[i] = RemoveLineNumber(lines[i]);
}

void InsertLineNumbers(ScriptLines& lines, LineRange range, LineNumbering& numbering) {
    // Old numbers go first, or a line would end up with two.
    RemoveLineNumbers(lines, range);
    const size_t last = std::min(lines.size(), range.first + range.count);
    for (size_t i = range.first; i < last; ++i) {
        lines[i] = DecimalText(numbering.start) + u' ' + lines[i];
        numbering.start += numbering.step;
    }
}

}  // namespace sky::console
