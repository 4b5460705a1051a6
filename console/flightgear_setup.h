#pragma once
// Setting FlightGear up for the simulator bridge: recognising its data
// folder, installing our generic-protocol file into it, and the options that
// start the simulator with the bridge's two UDP streams.

#include <string>
#include <string_view>
#include <vector>

namespace sky::console {

namespace flightgear {
constexpr const char* kProtocolFile = "talvane_sim.xml";       // generic protocol definition
constexpr const char* kLauncherProfile = "talvane_sim.fgrun";  // fgfs options, one a line
constexpr const char* kProgram = "fgfs";
}  // namespace flightgear

// A FlightGear data folder holds a "Protocol" folder and a "version" file,
// whatever the folder itself is called.
bool IsFlightGearDataFolder(const std::string& folder);

// Copies the protocol file from plugin_folder into the data folder's
// "Protocol" folder, replacing an older copy only once the new one is
// complete. On failure returns false with the reason in *error.
bool InstallProtocol(const std::string& plugin_folder, const std::string& data_folder,
                     std::string* error);

// The launcher profile's options (one a line; blank lines and lines starting
// with "#" are skipped), after the data folder as "--fg-root=".
std::vector<std::string> FlightGearArguments(std::string_view profile,
                                             const std::string& data_folder);

// The profile's text from plugin_folder; false with the reason in *error.
bool ReadLauncherProfile(const std::string& plugin_folder, std::string* text, std::string* error);

}  // namespace sky::console
