#pragma once
// The version of the whole suite, printed by every program's --version.

namespace sky {

inline constexpr const char* kSuiteVersion = "1.1.0";

}  // namespace sky
