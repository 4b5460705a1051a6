// tiles import, tiles export and tiles list, on "tq_data" in the current folder.
#include "apps/skyconsole-cli/tiles_commands.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "apps/skyconsole-cli/cli_arguments.h"
#include "apps/skyconsole-cli/commands.h"
#include "base/number_format.h"
#include "store/map_sources.h"
#include "store/mbtiles.h"
#include "store/settings_store.h"

namespace sky::cli {
namespace {

// Moves map tiles between the local cache and MBTiles files and lists what the cache holds. Parse
// sorts the arguments into a command, a file and the export options, and refuses combinations that
// do not belong together. RunTilesCommand then hands over to Import, Export or List. Import may
// start a new settings database, while the other two need an existing one. Export opens its own
// store, after its bounds and zoom levels have been checked.
struct TilesArguments {
    std::string command;  // import, export, list
    std::string file;
    std::optional<std::string> bounds, zoom, source;
};

std::variant<TilesArguments, std::string> Parse(std::span<const std::string> args) {
    TilesArguments parsed;
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        if (name.rfind("--", 0) != 0) {
            words.push_back(name);
            continue;
        }
        // Optional, so that "--zoom=" with nothing after it differs from "--zoom" alone. The first
        // passes on an empty text, the second takes the next argument.
        std::optional<std::string> value;
        if (const size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        std::optional<std::string>* slot = name == "--bounds"   ? &parsed.bounds
                                           : name == "--zoom"   ? &parsed.zoom
                                           : name == "--source" ? &parsed.source
                                                                : nullptr;
        // Refused before the next argument is taken, so an unknown option does not use up a word.
        if (slot == nullptr) return "unknown option " + name + " for tiles";
        if (!value) {
            if (i + 1 >= args.size()) return name + " needs a value";
            value = args[++i];
        }
        *slot = *value;
    }
    if (words.empty()) return std::string("tiles needs a command: import, export or list");
    parsed.command = words[0];
    // Words expected after the command. An unknown command gets 1 as well, which does no harm
    // because the check below returns first.
    const size_t files = parsed.command == "list" ? 0 : 1;
    if (parsed.command != "import" && parsed.command != "export" && parsed.command != "list") {
        return "unknown command \"tiles " + parsed.command + "\"";
    }
    if (words.size() < 1 + files) return "tiles " + parsed.command + " needs a file";
    // Names the first word too many: "tiles list x" has two words where one is allowed, so x is
    // reported.
    if (words.size() > 1 + files) return "unexpected argument \"" + words[1 + files] + "\"";
    if (files == 1) parsed.file = words[1];
    const bool exporting = parsed.command == "export";
    if (exporting && (!parsed.bounds || !parsed.zoom)) {
        return std::string("tiles export needs --bounds S,W,N,E and --zoom A-B");
    }
    // Refused rather than ignored, so nobody believes that an import or a list was narrowed to an
    // area.
    if (!exporting && (parsed.bounds || parsed.zoom || parsed.source)) {
        return "--bounds, --zoom and --source belong to tiles export";
    }
    return parsed;
}

// "A-B" or "A", within the map's levels.
std::optional<std::pair<int, int>> ParseZooms(const std::string& text) {
    int from = 0, to = 0;
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, from);
    if (r.ec != std::errc()) return std::nullopt;
    // A single level stands for both ends: "14" gives 14 to 14. For "12-16" the first number stops
    // at the dash and the second is read from behind it.
    to = from;
    if (r.ptr != end) {
        if (*r.ptr != '-') return std::nullopt;
        r = std::from_chars(r.ptr + 1, end, to);
        // The second number must reach the end of the text, so "12-" and "12-16x" are both
        // refused. std::from_chars skips no blanks either, so "12- 16" fails too.
        if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
    }
    // Turned ranges such as "16-12" are refused, not swapped.
    if (from < kSourceMinZoom || to > kSourceMaxZoom || from > to) return std::nullopt;
    return std::pair{from, to};
}

// The store must already be open; RunTilesCommand sees to that.
int Import(SettingsStore& store, const std::string& file) {
    auto imported = ImportMbtiles(store, file);
    if (auto* failed = std::get_if<ImportFailure>(&imported)) {
        Complain(failed->message);
        // A file found damaged or hostile while importing is refused; one
        // that is no MBTiles file at all is a bad argument.
        return failed->during_import ? kBoardDiffers : kBadCommand;
    }
    const MbtilesImport& r = std::get<MbtilesImport>(imported);
    Say("Imported " + FormatGrouped(r.stored) + " tiles from " + file + " as map source \"" +
        r.name + "\"" + SkippedText(r));
    return kDone;
}

int Export(const TilesArguments& a) {
    // Dereferenced without a test because Parse lets an export through only with both --bounds and
    // --zoom.
    auto bounds = ParseBounds(*a.bounds);
    if (auto* why = std::get_if<std::string>(&bounds)) {
        Complain(*why);
        return kBadCommand;
    }
    const auto zooms = ParseZooms(*a.zoom);
    if (!zooms) {
        Complain("--zoom needs levels A-B within " + std::to_string(kSourceMinZoom) + " to " +
                 std::to_string(kSourceMaxZoom) + ", such as 12-16");
        return kBadCommand;
    }
    SettingsStore store;
    // OpenExisting is used so that a run in the wrong folder complains instead of leaving an empty
    // database there.
    if (!OpenExisting(store, SettingsStore::kDefaultFile)) return kBadCommand;
    MapSources sources(store);
    const std::optional<TileSource> source = sources.Find(a.source.value_or(kBuiltInSourceName));
    if (!source) {
        Complain("no map source is named \"" + *a.source + "\" (tiles list shows them)");
        return kBadCommand;
    }
    // The places are picked first by source, area and zoom range, and the export then works
    // through that list; the same bounds go into both calls.
    const std::vector<TileAddress> places =
        CachedPlaces(store, source->id, std::get<GeoBounds>(bounds), zooms->first, zooms->second);
    auto exported = ExportMbtiles(store, source->id, places, a.file, std::get<GeoBounds>(bounds));
    if (auto* why = std::get_if<std::string>(&exported)) {
        Complain(*why);
        return kBadCommand;
    }
    Say("Exported " + FormatGrouped(std::get<int64_t>(exported)) + " tiles of \"" + source->name +
        "\" to " + a.file);
    return kDone;
}

int List(SettingsStore& store) {
    MapSources sources(store);
    std::map<int64_t, CacheUsage> totals;
    // Usage may report one source in several entries, so they are added up by source id: entries
    // of 10 and 5 tiles give 15. A new map entry starts from zero.
    for (const CacheUsage& u : sources.Usage()) {
        CacheUsage& total = totals[u.source];
        total.tiles += u.tiles;
        total.bytes += u.bytes;
    }
    // The built-in source is fetched by its id and put first; the sources from List follow in the
    // order they come.
    std::vector<TileSource> all{*sources.FindId(kBuiltInSource)};
    for (TileSource& s : sources.List()) all.push_back(std::move(s));
    for (const TileSource& s : all) {
        // Indexing adds a zero entry for a source with nothing cached, so it is still listed, with
        // 0 tiles.
        const CacheUsage& u = totals[s.id];
        // The built-in and imported cases are tested first; only the sources left over are
        // described by their URL template.
        std::string what = s.id == kBuiltInSource ? "built-in"
                           : s.Imported()         ? "imported"
                                                  : s.url_template;
        Say(s.name + ": " + FormatGrouped(u.tiles) + " tiles, " + FormatByteSize(u.bytes) + " (" +
            what + ")");
    }
    return kDone;
}

}  // namespace

int RunTilesCommand(std::span<const std::string> args) {
    auto parsed = Parse(args);
    if (auto* why = std::get_if<std::string>(&parsed)) {
        // Wrong arguments bring the usage text as well, while errors found later print only their
        // message.
        std::fprintf(stderr, "skyconsole-cli: %s\n\n%s", why->c_str(), CliUsage().c_str());
        return kBadCommand;
    }
    const TilesArguments& a = std::get<TilesArguments>(parsed);
    SettingsStore store;
    if (a.command == "import") {
        // The one command that may start a settings database.
        if (!store.OpenStore()) {
            Complain(store.OpenError());
            return kBadCommand;
        }
        return Import(store, a.file);
    }
    // Goes before the check below because Export opens a store itself; the one declared here stays
    // closed.
    if (a.command == "export") return Export(a);
    if (!OpenExisting(store, SettingsStore::kDefaultFile)) return kBadCommand;
    return List(store);
}

}  // namespace sky::cli
