#pragma once
// The version of the whole suite, printed by every program's --version. The
// one place it is set is the top-level CMakeLists.txt (project VERSION).

#include <cstdio>
#include <cstring>

#include "base/suite_version_value.h"

namespace sky {

inline constexpr const char* kSuiteVersion = SKY_SUITE_VERSION;

// For the window programs, before any window system is needed: prints
// "<program> <version>" and answers true when the one argument is --version.
inline bool PrintVersionIfAsked(int argc, char** argv, const char* program) {
    if (argc != 2 || std::strcmp(argv[1], "--version") != 0) return false;
    std::printf("%s %s\n", program, kSuiteVersion);
    return true;
}

}  // namespace sky
