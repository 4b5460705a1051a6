#pragma once
// The lock file the serial port layer writes beside every serial device it
// opens ("LCK..ttyUSB0" in the system's lock folder), and the rule for one
// left behind: a program killed while it wrote its lock leaves an empty file,
// which the port layer would honour for half a minute. Plain C++, no Qt.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sky {

// Where the port layer locks `device_path` ("/dev/pts/3" -> "LCK..pts_3"):
// the first readable lock folder that holds the file or can be written;
// empty when there is none.
std::string SerialLockPath(const std::string& device_path);

// Seconds an empty lock is given for its owner to finish writing it.
inline constexpr int64_t kEmptyLockGraceSeconds = 1;

struct SerialLockFacts {
    std::string_view content;  // the file's first bytes
    int64_t age_seconds = 0;   // since it was last written
    std::string_view host;     // this machine's name
    // Whether a process of that id runs here.
    std::function<bool(int64_t pid)> running;
};

// Stale: empty (past the grace), without a process id, or naming a process
// of this machine that has ended. A lock of another machine is never judged.
bool SerialLockIsStale(const SerialLockFacts& facts);

// Removes the lock of `device_path` when it is stale; true when one was removed.
bool RemoveStaleSerialLock(const std::string& device_path);

}  // namespace sky
