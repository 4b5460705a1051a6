#pragma once
// Runs a piece of a test in a child process to which file permissions apply:
// root ignores them, so a child of root gives up root first (to "nobody");
// run by an ordinary user, the child keeps its identity.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace sky::test {

// Gives up root in a freshly forked child; false when that failed.
inline bool DropRoot() {
    constexpr uid_t kNobody = 65534;
    return geteuid() != 0 ||
           (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0);
}

// Runs `work` in a forked child and returns its report. Only for code that
// starts no threads: a fork copies just the calling thread.
inline std::string RunWithoutRoot(const std::function<std::string()>& work) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        close(pipe_ends[0]);
        if (!DropRoot()) _exit(3);
        const std::string report = work();
        const bool sent = write(pipe_ends[1], report.data(), report.size()) ==
                          static_cast<ssize_t>(report.size());
        _exit(sent ? 0 : 4);
    }
    close(pipe_ends[1]);
    std::string report;
    char chunk[256];
    for (ssize_t n; (n = read(pipe_ends[0], chunk, sizeof chunk)) > 0;) report.append(chunk, n);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + report;
    return report;
}

// Runs one test of this test program (usually a DISABLED_ one, which runs
// only when asked for) in a new process without root, and returns its exit
// status: 0 when it passed. A new process, not a fork, for tests whose
// program has threads (Qt's, the serial port's). The program runs from a
// copy in the temp folder, since the build folder may be closed to others.
inline int RunTestWithoutRoot(const std::string& test_name) {
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "skytest-run-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return -1;
    const fs::path program = fs::path(folder) / "test";
    std::error_code error;
    fs::copy_file("/proc/self/exe", program, error);
    fs::permissions(folder,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    error);
    const std::string filter = "--gtest_filter=" + test_name;
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (!DropRoot()) _exit(3);
        execl(program.c_str(), "test", "--gtest_also_run_disabled_tests", filter.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    fs::remove_all(folder, error);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace sky::test
