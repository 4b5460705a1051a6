#pragma once
// mission profile: the mission's height over the terrain from elevation
// tiles in a folder, without a board.

#include <span>
#include <string>

namespace sky::cli {

// True for the words "mission profile", which take their own options.
bool IsMissionProfile(std::span<const std::string> args);
// args as after the program name; returns the exit status.
int MissionProfile(std::span<const std::string> args);

}  // namespace sky::cli
