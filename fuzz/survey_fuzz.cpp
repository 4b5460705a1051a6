// Arbitrary text as a survey polygon ("LAT,LON;..."), with the settings taken
// from the first bytes, then the pattern and its mission lines as the
// window and skyconsole-cli make them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "mission/survey_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sky::console;
    if (size < 4) return 0;
    TSurveyOptions options;
    // At least 10 m: the fuzzer's time goes to shapes, not to long line lists.
    options.spacing_m = 10 + data[0] * 20.0;
    if (data[1] != 255) options.angle_deg = data[1] * 1.5 - 10;
    options.margin_m = data[2];
    options.start = static_cast<TSurveyStart>(data[3] % 4);
    const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
    auto corners = ParsePolygonText(text);
    if (!std::holds_alternative<std::vector<TLatLon>>(corners)) return 0;
    const auto& polygon = std::get<std::vector<TLatLon>>(corners);
    auto made = MakeSurvey(polygon, options);
    if (!std::holds_alternative<TSurveyPattern>(made)) return 0;
    const TSurveyPattern& pattern = std::get<TSurveyPattern>(made);
    if (pattern.points.empty() || pattern.legs.size() + 1 != pattern.points.size() ||
        pattern.line_count == 0 || pattern.cell_count == 0) {
        __builtin_trap();
    }
    for (const TLatLon& p : pattern.points) {
        if (!(p.lon >= -180 && p.lon < 180) || !(p.lat > -90 && p.lat < 90)) __builtin_trap();
    }
    const TSurveyFit fit = FitSurvey(polygon, options, pattern, 199);
    if (fit.wider_needed && *fit.wider_needed > 199) __builtin_trap();
    if (SurveyMissionLines(pattern, options.altitude_m).size() != pattern.points.size()) {
        __builtin_trap();
    }
    return 0;
}
