#pragma once
// skyconsole-cli tiles ...: the map tile cache of the settings database in
// the current folder, without a window and without a board.

#include <span>
#include <string>

namespace sky::cli {

// args: the arguments after "tiles". Returns the exit status.
int RunTilesCommand(std::span<const std::string> args);

}  // namespace sky::cli
