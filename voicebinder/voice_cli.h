#pragma once
// The command line for scripts and firmware builds:
//   compile LIST OUT [--name NAME] [--header]
//   info PACK
//   --help | --version
// Returns the exit status: 0 on success, 1 with a message on err when the work
// fails (an exception included), 2 with the usage on err for a bad command line.

#include <ostream>
#include <span>
#include <string>

namespace sky::voice {

int RunVoiceBinderCli(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace sky::voice
