/*
 * Puts the outcome of a conversion into words. ReportLines picks the lines by status and leaves a
 * finished run over a damaged log to ReportDamage, which reads the gaps and the readable end from
 * the map. ReportText joins the same lines into one string.
 */
#include "tracecaster/convert_report.h"

namespace sky::trace {
namespace {

// Adds an "s" for every number but 1, so 0 gives "0 records"; it suits only words with that
// plural.
std::string Count(uint64_t n, const char* thing) {
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

void ReportDamage(const ConvertResult& result, std::vector<std::string>& lines) {
    const LogMap& map = result.map;
    std::string head = "Damaged log: " + Count(result.records, "record") + " converted";
    if (!map.gaps.empty()) head += " around " + Count(map.gaps.size(), "damaged part");
    lines.push_back(head);
    for (const LogGap& gap : map.gaps) {
        lines.push_back("damaged part at byte " + std::to_string(gap.offset) + ": " +
                        Count(gap.length, "byte") + " skipped");
    }
    // Separate from the gaps, so both can appear. With file_size 1000 and readable_end 960 the
    // line says that 40 bytes follow.
    if (map.damaged) {
        lines.push_back("readable part ends at byte " + std::to_string(map.readable_end) + "; " +
                        Count(map.file_size - map.readable_end, "byte") + " follow");
    }
}

}  // namespace

std::vector<std::string> ReportLines(const ConvertResult& result) {
    std::vector<std::string> lines;
    switch (result.status) {
        case ConvertStatus::finished:
            // Finished means only that the run got through; the map decides whether the log was
            // whole.
            if (result.map.whole()) {
                lines.push_back(ConvertStatusText(result.status));
            } else {
                ReportDamage(result, lines);
            }
            break;
        case ConvertStatus::corrupt:
            lines.push_back(ConvertStatusText(result.status));
            lines.push_back(Count(result.records, "record") + " converted");
            break;
        case ConvertStatus::write_failed:
            lines.push_back(ConvertStatusText(result.status) + "; no file was changed");
            lines.push_back(result.detail);
            break;
        case ConvertStatus::same_file:
            lines.push_back("Refused: the output \"" + result.detail +
                            "\" is the log itself; choose another output name");
            break;
        case ConvertStatus::no_file:
        case ConvertStatus::invalid_file:
        case ConvertStatus::not_a_log:
            lines.push_back(ConvertStatusText(result.status));
            break;
    }
    return lines;
}

std::string ReportText(const ConvertResult& result) {
    std::string text;
    for (const std::string& line : ReportLines(result)) {
        // Breaks go between lines only, so the text does not end with one.
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

}  // namespace sky::trace
