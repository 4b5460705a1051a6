#pragma once
// BASIC line numbers for the codepad: which lines a command touches, taking
// numbers off, and putting fresh ones on.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sky::console {

using ScriptLines = std::vector<std::u16string>;

struct LineRange {
    size_t first = 0;
    size_t count = 0;
    bool operator==(const LineRange&) const = default;
};

// The lines a selection touches: from the line where it starts to the line
// where it ends, a line whose break the selection crosses taking the next
// one in. Positions count every line break as two characters (CR LF). With
// no selection (length 0) every line is touched.
LineRange AffectedLines(const ScriptLines& lines, size_t selection_start, size_t selection_length);

// A line without its number: blanks before the number, the digits and one
// blank after them go. A line that starts with anything else is returned as
// it is.
std::u16string RemoveLineNumber(std::u16string_view line);
void RemoveLineNumbers(ScriptLines& lines, LineRange range);

// The numbering state of the program run: the next number and the step.
struct LineNumbering {
    int64_t start = 10;
    int64_t step = 10;
};

// Replaces the numbers of the lines in range by start, start + step, ...
// (each followed by one blank); numbering.start moves on past the last one.
void InsertLineNumbers(ScriptLines& lines, LineRange range, LineNumbering& numbering);

}  // namespace sky::console
