#pragma once
// The version of the whole suite, printed by every program's --version. The
// one place it is set is the top-level CMakeLists.txt (project VERSION).

#include <cstdio>
#include <cstring>

#include "base/suite_version_value.h"

namespace sky {

inline constexpr const char* kSuiteVersion = SKY_SUITE_VERSION;

// For the window programs, before any window system is needed (so that
// help2man and a shell without a display get an answer): when the one
// argument is --version, prints "<program> <version>"; when it is --help,
// prints usage. Answers true when it printed.
inline bool PrintInfoIfAsked(int argc, char** argv, const char* program, const char* usage) {
    if (argc != 2) return false;
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", program, kSuiteVersion);
        return true;
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return true;
    }
    return false;
}

}  // namespace sky
