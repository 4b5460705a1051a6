// mission survey: a polygon becomes a back-and-forth mission file, with no
// board involved. It has options of its own, so it reads its own arguments.
#include <cmath>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "apps/skyconsole-cli/commands.h"
#include "base/decimal_text.h"
#include "mission/mission_file.h"
#include "mission/survey_pattern.h"

namespace sky::cli {
namespace {

using console::TSurveyOptions;
using console::TSurveyStart;

// Turns a polygon and a few options into a mission file for a survey flight. ParseSurveyArguments
// collects the options as text, checks that the needed ones are there and then converts them,
// stopping at the first error, which it leaves in the error field. MissionSurvey parses the
// polygon, makes the pattern, checks that it fits into one mission and saves it with an end
// marker. Nothing is written until all these checks have passed.
struct SurveyArguments {
    std::string error;  // empty when usable
    bool help = false;
    std::string polygon;
    TSurveyOptions options;
    std::string out;
};

// Also refuses infinities and NaN, which would pass through the survey's arithmetic unnoticed.
std::optional<double> Number(const std::string& text) {
    auto value = ParseDecimalText(text);
    if (value && !std::isfinite(*value)) return std::nullopt;
    return value;
}

SurveyArguments ParseSurveyArguments(std::span<const std::string> args) {
    SurveyArguments a;
    std::map<std::string, std::string> given;
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        if (name.rfind("--", 0) != 0) {
            words.push_back(name);
            continue;
        }
        // Returns at once, so help is shown even if needed options are missing. An error in an
        // argument before it is still reported first.
        if (name == "--help") {
            a.help = true;
            return a;
        }
        std::string value;
        // The value follows "=" or is the next argument, even one that starts with dashes, so
        // "--angle -45" works.
        if (const size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        }
        // The name is checked before the value, so a misspelt option at the end is called unknown
        // and not short of a value.
        if (name != "--polygon" && name != "--spacing" && name != "--angle" && name != "--alt" &&
            name != "--margin" && name != "--start") {
            a.error = "unknown option " + name + " for mission survey";
            return a;
        }
        if (value.empty()) {
            a.error = name + " needs a value";
            return a;
        }
        // Repeating an option is an error here, so neither of two conflicting values is picked
        // silently.
        if (given.contains(name)) {
            a.error = name + " is given twice";
            return a;
        }
        given[name] = value;
    }
    // From here on these four are present and not empty, so reading them with given[...] below
    // adds no blank entries to the map.
    for (const char* needed : {"--polygon", "--spacing", "--angle", "--alt"}) {
        if (!given.contains(needed)) {
            a.error = std::string("mission survey needs ") + needed;
            return a;
        }
    }
    if (words.empty()) {
        a.error = "mission survey needs the mission file to write";
        return a;
    }
    if (words.size() > 1) {
        a.error = "unexpected argument \"" + words[1] + "\"";
        return a;
    }
    a.out = words[0];
    a.polygon = given["--polygon"];
    // On failure it sets the error, leaves the target as it was and returns false, so callers can
    // return straight away.
    auto number = [&](const char* name, double& into) {
        const auto value = Number(given[name]);
        if (!value) a.error = std::string(name) + " needs a number, not \"" + given[name] + "\"";
        if (value) into = *value;
        return value.has_value();
    };
    if (!number("--spacing", a.options.spacing_m)) return a;
    // With "auto" the angle is left as TSurveyOptions starts it, which leaves the choice to
    // MakeSurvey.
    if (given["--angle"] != "auto") {
        double angle = 0;
        if (!number("--angle", angle)) {
            // Replaces the message the helper has just set, because this option also accepts a
            // word.
            a.error = "--angle needs degrees or auto, not \"" + given["--angle"] + "\"";
            return a;
        }
        a.options.angle_deg = angle;
    }
    const auto alt = ParseWholeNumber(given["--alt"]);
    if (!alt) {
        a.error = "--alt needs whole metres, not \"" + given["--alt"] + "\"";
        return a;
    }
    a.options.altitude_m = *alt;
    // Without --margin the default in TSurveyOptions stays; the first test keeps the helper from
    // running on an absent option.
    if (given.contains("--margin") && !number("--margin", a.options.margin_m)) return a;
    if (given.contains("--start")) {
        const std::map<std::string, TSurveyStart> starts = {{"NW", TSurveyStart::kNorthWest},
                                                            {"NE", TSurveyStart::kNorthEast},
                                                            {"SW", TSurveyStart::kSouthWest},
                                                            {"SE", TSurveyStart::kSouthEast}};
        // The match is exact, so "nw" in small letters is refused.
        const auto found = starts.find(given["--start"]);
        if (found == starts.end()) {
            a.error = "--start needs NW, NE, SW or SE";
            return a;
        }
        a.options.start = found->second;
    }
    return a;
}

}  // namespace

int MissionSurvey(std::span<const std::string> args) {
    const SurveyArguments a = ParseSurveyArguments(args);
    if (a.help) {
        // Say adds a line end of its own, so the last character of the usage text is dropped to
        // avoid an empty line.
        Say(CliUsage().substr(0, CliUsage().size() - 1));
        return kDone;
    }
    if (!a.error.empty()) {
        Complain(a.error);
        return kBadCommand;
    }
    auto corners = console::ParsePolygonText(a.polygon);
    if (auto* error = std::get_if<std::string>(&corners)) {
        Complain("--polygon: " + *error);
        return kBadCommand;
    }
    const auto& polygon = std::get<std::vector<console::TLatLon>>(corners);
    auto made = console::MakeSurvey(polygon, a.options);
    if (auto* error = std::get_if<std::string>(&made)) {
        Complain(*error);
        return kBadCommand;
    }
    const auto& pattern = std::get<console::TSurveyPattern>(made);
    // The file holds the pattern and its end marker: 199 lines are free.
    const console::TSurveyFit fit =
        console::FitSurvey(polygon, a.options, pattern, console::mission::kMaxLines - 1);
    if (!fit.fits()) {
        Complain(console::SurveyFitText(fit) + " Nothing was written.");
        // The arguments were readable but the survey is too long for one mission, so the status
        // differs from that of a bad argument.
        return kBoardDiffers;
    }
    std::vector<console::TMissionItem> lines =
        console::SurveyMissionLines(pattern, a.options.altitude_m);
    // MissionWrite and MissionProfile refuse a file without this marker, so it has to be added
    // before saving.
    lines.push_back(console::mission::EndMarker());
    if (const auto error = console::SaveMissionFile(a.out, lines)) {
        Complain(*error);
        return kBadCommand;
    }
    Say("Survey written to " + a.out + ": " + console::SurveySummaryText(pattern, std::nullopt) +
        ", " + std::to_string(lines.size()) + " mission lines with the end marker");
    return kDone;
}

}  // namespace sky::cli
