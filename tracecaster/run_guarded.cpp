/*
 * Turns an exception escaping the body into one report call and a false result; one thrown by
 * report itself still reaches the caller.
 */
#include "tracecaster/run_guarded.h"

#include <exception>

namespace sky::trace {

bool RunGuarded(const std::function<void()>& body,
                const std::function<void(const std::string& message)>& report) {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        report(std::string("Unexpected error: ") + e.what());
    } catch (...) {
        report("Unexpected error");
    }
    return false;
}

}  // namespace sky::trace
