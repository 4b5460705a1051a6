// mission profile FILE --terrain DIR --home LAT,LON [--step M] [--limit M]
// [--accept-unknown]: one CSV line per sample, then the lowest clearance and
// how much of the path has no elevation data. Nothing is written.
#include "apps/skyconsole-cli/profile_command.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <variant>

#include "apps/skyconsole-cli/cli_arguments.h"
#include "apps/skyconsole-cli/commands.h"
#include "base/decimal_text.h"
#include "mission/mission_file.h"
#include "mission/terrain_profile.h"

namespace sky::cli {
namespace {

using console::TLatLon;

// Checks a mission file against terrain heights and prints the result as CSV with a summary.
// MissionProfile has Parse read the options, loads the mission, builds the profile from the
// elevation folder and prints one row per sample. Data goes to standard output and complaints to
// standard error, so the CSV can be redirected. The exit status reflects the clearance only when
// --limit is given.
struct ProfileArguments {
    std::string file, terrain;
    std::optional<TLatLon> home;
    double step_m = console::terrain::kDefaultStepM;
    std::optional<int32_t> limit_m;
    bool accept_unknown = false;  // ground without data passes --limit
};

// Splits at the first comma, latitude first: "47.5,8.25" gives 47.5 and 8.25. The limits
// themselves, 90 and 180, are accepted, while "91,0" gives nullopt.
std::optional<TLatLon> ParseHome(const std::string& text) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    const auto lat = ParseDecimalText(text.substr(0, comma));
    const auto lon = ParseDecimalText(text.substr(comma + 1));
    if (!lat || !lon || std::fabs(*lat) > 90 || std::fabs(*lon) > 180) return std::nullopt;
    return TLatLon{*lat, *lon};
}

// The options after "mission profile"; the error text when they are wrong.
std::variant<ProfileArguments, std::string> Parse(std::span<const std::string> args) {
    ProfileArguments a;
    // Starts at 2 to skip the words "mission profile", which IsMissionProfile has already matched.
    for (size_t i = 2; i < args.size(); ++i) {
        std::string name = args[i], value;
        if (name.rfind("--", 0) != 0) {
            if (!a.file.empty()) return "one mission file only: " + name;
            a.file = name;
            continue;
        }
        // Handled before values are looked for, since this option takes none and would otherwise
        // swallow the argument after it.
        if (name == "--accept-unknown") {
            a.accept_unknown = true;
            continue;
        }
        // Takes both "--step=50" and "--step 50". The second form uses the next argument whatever
        // it starts with, so "--limit -5" works. An option at the very end gets an empty value,
        // left to its own branch below. When an option is repeated, the last one counts.
        if (const size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        }
        if (name == "--terrain") {
            if (value.empty()) return std::string("--terrain needs a folder");
            a.terrain = value;
        } else if (name == "--home") {
            a.home = ParseHome(value);
            if (!a.home) return "--home needs LAT,LON in degrees, not \"" + value + "\"";
        } else if (name == "--step") {
            const auto step = ParseDecimalText(value);
            if (!step || *step < 1 || *step > 100000) {
                return "--step needs metres from 1 to 100000, not \"" + value + "\"";
            }
            a.step_m = *step;
        } else if (name == "--limit") {
            a.limit_m = ParseWholeNumber(value);
            if (!a.limit_m) return "--limit needs whole metres, not \"" + value + "\"";
        } else {
            return "unknown option " + name;
        }
    }
    if (a.file.empty()) return std::string("mission profile needs a mission file");
    if (a.terrain.empty()) return std::string("mission profile needs --terrain DIR");
    if (!a.home) return std::string("mission profile needs --home LAT,LON");
    return a;
}

// Gives an empty CSV field for a missing height, so that no data cannot be mistaken for a height
// of 0.0.
std::string Optional(const std::optional<double>& value) {
    if (!value) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *value);
    return text;
}

}  // namespace

bool IsMissionProfile(std::span<const std::string> args) {
    return args.size() >= 2 && args[0] == "mission" && args[1] == "profile";
}

int MissionProfile(std::span<const std::string> args) {
    auto parsed = Parse(args);
    if (auto* error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "skyconsole-cli: %s\n\n%s", error->c_str(), CliUsage().c_str());
        return kBadCommand;
    }
    const ProfileArguments& a = std::get<ProfileArguments>(parsed);
    auto loaded = console::LoadMissionFile(a.file);
    if (auto* error = std::get_if<std::string>(&loaded)) {
        Complain(*error);
        return kBadCommand;
    }
    const auto& contents = std::get<console::TMissionFileContents>(loaded);
    // A file without the marker may be cut short, and a clearance worked out from part of a
    // mission would mislead.
    if (!contents.had_end_marker) {
        Complain(a.file + " holds no mission end marker in its first 200 lines.");
        return kBadCommand;
    }
    // The error_code overload does not throw; a folder that cannot be examined is reported like
    // one that is not there.
    if (std::error_code ignored; !std::filesystem::is_directory(a.terrain, ignored)) {
        Complain(a.terrain + ": not a folder");
        return kBadCommand;
    }
    console::TElevationFolder folder(a.terrain);
    const console::TTerrainProfile profile =
        console::BuildTerrainProfile(contents.lines, *a.home, folder, a.step_m);
    // Tile errors do not end the run by themselves; the profile is still printed from what could
    // be read.
    for (const std::string& error : profile.tile_errors) Complain(error);
    // Tested before the CSV header, so standard output stays empty when the run fails here.
    if (!profile.home_terrain_m) {
        Complain("no elevation data at home in " + a.terrain);
        return kBadCommand;
    }
    std::printf("distance_m,lat,lon,planned_m,terrain_m,clearance_m\n");
    for (const console::TProfileSample& s : profile.samples) {
        std::printf("%.1f,%.7f,%.7f,%.1f,%s,%s\n", s.distance_m, s.at.lat, s.at.lon, s.planned_m,
                    Optional(s.terrain_m).c_str(), Optional(s.clearance_m()).c_str());
    }
    // No lowest point means that no sample had a clearance to compare, so there is no figure to
    // print.
    if (!profile.lowest) {
        std::printf("min clearance unknown: no elevation data along the path\n");
    } else {
        std::printf("min clearance %" PRId64 " m at line %d, distance %ld m\n",
                    console::WholeMetres(profile.lowest->clearance_m), profile.lowest->line,
                    std::lround(profile.lowest->distance_m));
    }
    const auto uncovered = console::UncoveredShare(profile);
    if (uncovered) {
        std::printf("%" PRId64 " m (%" PRId64 " %%) of the path without elevation data\n",
                    uncovered->metres, uncovered->percent);
    }
    // The printf results above are not checked one by one. The stream keeps its error flag, so
    // this single test also catches a write that failed earlier, such as on a full disk.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Complain("cannot write to standard output");
        return kBadCommand;
    }
    // Without a limit the profile is only information, and even a path below the ground ends with
    // kDone.
    if (!a.limit_m) return kDone;
    // Ground without data is never clear, unless the caller says it may be.
    const bool low = profile.lowest && console::UnderLimit(profile.lowest->clearance_m, *a.limit_m);
    // With --limit 30, a lowest clearance of 42 m and 500 m without data, the result is
    // kBoardDiffers, or kDone with --accept-unknown. A lowest clearance of 12 m gives
    // kBoardDiffers either way.
    return low || (uncovered && !a.accept_unknown) ? kBoardDiffers : kDone;
}

}  // namespace sky::cli
