/*
 * Works on the files behind the simulator setup and keeps no state between calls. The two plug-in
 * files are both read through ReadPluginFile, which bounds their size; the protocol file is then
 * written into the data folder, while the launcher profile becomes text that FlightGearArguments
 * splits into options. Failures come back as false with a reason for the caller to show.
 */
#include "console/flightgear_setup.h"

#include <filesystem>
#include <optional>

#include "base/file_io.h"

namespace sky::console {
namespace {

namespace fs = std::filesystem;

// Both plug-in files are a few kilobytes; anything far larger is not ours.
constexpr uint64_t kMaxPluginFile = 1 << 20;

// The limit is 1 << 20, or 1,048,576 bytes. An empty optional means failure, which is distinct
// from a file with no bytes in it.
std::optional<std::vector<uint8_t>> ReadPluginFile(const std::string& plugin_folder,
                                                   const char* name, std::string* error) {
    return ReadRegularFile((fs::path(plugin_folder) / name).string(), kMaxPluginFile, error);
}

// Strips "\r" too, because splitting at "\n" leaves it at the end of a line with Windows line
// ends: " --x\r" has begin 1 and last kept index 3, so 3 characters remain.
std::string_view Trimmed(std::string_view s) {
    const size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

}  // namespace

bool IsFlightGearDataFolder(const std::string& folder) {
    // With an error code the filesystem calls return false for an unreadable path instead of
    // throwing.
    std::error_code ignored;
    const fs::path root(folder);
    return !folder.empty() && fs::is_directory(root / "Protocol", ignored) &&
           fs::is_regular_file(root / "version", ignored);
}

bool InstallProtocol(const std::string& plugin_folder, const std::string& data_folder,
                     std::string* error) {
    const std::optional<std::vector<uint8_t>> bytes =
        ReadPluginFile(plugin_folder, flightgear::kProtocolFile, error);
    if (!bytes) return false;
    const fs::path target = fs::path(data_folder) / "Protocol" / flightgear::kProtocolFile;
    return WriteFileAtomically(target.string(), *bytes, error);
}

std::vector<std::string> FlightGearArguments(std::string_view profile,
                                             const std::string& data_folder) {
    std::vector<std::string> arguments{"--fg-root=" + data_folder};
    while (!profile.empty()) {
        const size_t end = profile.find('\n');
        const std::string_view line = Trimmed(profile.substr(0, end));
        // A last line without a newline gives npos: the whole rest was taken as the line, and
        // emptying the profile ends the loop.
        profile = end == std::string_view::npos ? std::string_view() : profile.substr(end + 1);
        // Tested after trimming, so an indented "#" line is skipped too. A line becomes one
        // argument, spaces included; it is not split as a shell would do.
        if (!line.empty() && line.front() != '#') arguments.emplace_back(line);
    }
    return arguments;
}

bool ReadLauncherProfile(const std::string& plugin_folder, std::string* text, std::string* error) {
    const std::optional<std::vector<uint8_t>> bytes =
        ReadPluginFile(plugin_folder, flightgear::kLauncherProfile, error);
    if (!bytes) return false;
    text->assign(bytes->begin(), bytes->end());
    return true;
}

}  // namespace sky::console
