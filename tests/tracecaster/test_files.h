#pragma once
// Files for the converter tests: whole-file text, logs whose records are easy
// to tell apart in the output (and to damage at a known offset), a FIFO that
// fails a test instead of hanging it, and a run of the built command line.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/capture_port.h"
#include "tests/flightlog/temp_folder.h"

namespace sky::trace::test_files {

using Bytes = std::vector<uint8_t>;

inline std::string Text(const std::filesystem::path& path) {
    Bytes b = testing::ReadFile(path);
    return {b.begin(), b.end()};
}

// The names in a folder, sorted, without the command line's out.txt and
// err.txt: what a refused or failed conversion must leave as it was.
inline std::vector<std::string> Names(const testing::TempFolder& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name != "out.txt" && name != "err.txt") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Every record of an attitude log is this long: header and one attitude frame.
constexpr size_t kAttitudeRecordSize = 3 + 12;

// A frame reporting roll k (k x 0.1 degree in the output).
inline Bytes AttitudeFrame(int k) {
    return EncodeFrame(32,
                       {static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k), 0, 0, 0, 0, 0, 0});
}

// n records, record k at k x kAttitudeRecordSize carrying roll k, so the line
// of record k + 1 shows roll k x 0.1.
inline Bytes AttitudeLog(int n) {
    Bytes log;
    for (int k = 0; k < n; ++k) testing::AppendRecord(log, AttitudeFrame(k));
    return log;
}

// A FIFO at `path`. Should anything open it for reading and block there, the
// guard opens the writing end after a while, so that the test goes on and
// fails (Release() is true) instead of hanging.
class FifoGuard {
public:
    explicit FifoGuard(std::filesystem::path path) : path_(std::move(path)) {
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        watchdog_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (released_cv_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; }))
                return;
            // Opening without blocking succeeds only while a reader waits.
            int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                blocked_ = true;
                ::close(fd);
            }
        });
    }
    ~FifoGuard() { Release(); }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    bool made() const { return made_; }
    const std::filesystem::path& path() const { return path_; }

    // Ends the watch; true when a reader had blocked on the FIFO.
    bool Release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        released_cv_.notify_all();
        if (watchdog_.joinable()) watchdog_.join();
        return blocked_;
    }

private:
    std::filesystem::path path_;
    bool made_ = false;
    std::mutex mutex_;
    std::condition_variable released_cv_;
    bool released_ = false;
    bool blocked_ = false;
    std::thread watchdog_;
};

#ifdef TRACECASTER_CLI
// Runs the built program in `dir` with its output in out.txt and err.txt;
// returns its exit status. A program that hangs is ended (status 124).
inline int RunCli(const testing::TempFolder& dir, const std::string& args) {
    std::string command = "cd '" + dir.path().string() + "' && timeout 60 '" TRACECASTER_CLI "' " +
                          args + " > out.txt 2> err.txt";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

}  // namespace sky::trace::test_files
