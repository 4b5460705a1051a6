#pragma once
// The source tree, for tests that read the shipped images and plug-in files.
// TEST_SOURCE_DIR in the environment wins (a test may point a child run at a
// copy); otherwise the folder the test was built from, so a test binary runs
// the same from anywhere, not only under ctest.

#include <cstdlib>
#include <filesystem>

namespace sky::test {

inline std::filesystem::path SourceDir() {
    if (const char* dir = std::getenv("TEST_SOURCE_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    return SKY_TEST_SOURCE_DIR;
}

}  // namespace sky::test
