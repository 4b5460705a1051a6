#pragma once
// The last line of defence of both tracecaster programs: whatever escapes
// their work (a std::exception or anything else thrown) becomes a message
// instead of ending the program with an abort.

#include <functional>
#include <string>

namespace sky::trace {

// Runs `body`. If it throws, `report` is told what happened and false is
// returned; true when body returned normally.
bool RunGuarded(const std::function<void()>& body,
                const std::function<void(const std::string& message)>& report);

}  // namespace sky::trace
