#pragma once
// What the window's status and the command line tell the user after a
// conversion: "Finished" alone when the whole log was converted; otherwise
// what went wrong, or how many records were converted and where the damage
// lies (the readable part's end, the bytes after it, every gap skipped).

#include <string>
#include <vector>

#include "tracecaster/convert_log.h"

namespace sky::trace {

std::vector<std::string> ReportLines(const ConvertResult& result);

// The lines joined by LF.
std::string ReportText(const ConvertResult& result);

}  // namespace sky::trace
