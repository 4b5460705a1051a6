#pragma once
// Runs a piece of a test in a forked child with its own user and mount
// namespaces, where it may mount what it needs (a small tmpfs that fills up
// like a full disk, an empty /proc) without touching the machine's mounts.
// Only for code that starts no threads: a fork copies just the calling thread.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace sky::test {

namespace detail {

inline bool WriteProcFile(const char* path, const std::string& text) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

}  // namespace detail

// A child exit status that says the namespaces could not be had.
inline constexpr int kNoOwnMounts = 77;

// The child's report, or nothing when this system allows no user namespace
// (the caller then skips its test).
inline std::optional<std::string> RunWithOwnMounts(const std::function<std::string()>& work) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "no pipe";
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const pid_t pid = ::fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        ::close(pipe_ends[0]);
        // The same identity inside, so files keep their owner.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
            !detail::WriteProcFile("/proc/self/setgroups", "deny") ||
            !detail::WriteProcFile("/proc/self/uid_map",
                                   std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !detail::WriteProcFile("/proc/self/gid_map",
                                   std::to_string(gid) + " " + std::to_string(gid) + " 1") ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ::_exit(kNoOwnMounts);
        }
        const std::string report = work();
        const bool sent = ::write(pipe_ends[1], report.data(), report.size()) ==
                          static_cast<ssize_t>(report.size());
        ::_exit(sent ? 0 : 4);
    }
    ::close(pipe_ends[1]);
    std::string report;
    char chunk[256];
    for (ssize_t n; (n = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;) report.append(chunk, n);
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoOwnMounts) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + report;
    return report;
}

// Mounts a tmpfs of `bytes` bytes on folder (inside RunWithOwnMounts).
inline bool MountSmallDisk(const std::string& folder, size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    return ::mount("none", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

}  // namespace sky::test
