#pragma once
// Runs a piece of a test in a child process to which file permissions apply:
// root ignores them, so a child of root gives up root first (to "nobody");
// run by an ordinary user, the child keeps its identity. The child's report
// comes back as text.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace sky::test {

inline std::string RunWithoutRoot(const std::function<std::string()>& work) {
    constexpr uid_t kNobody = 65534;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        close(pipe_ends[0]);
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(3);
        }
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

}  // namespace sky::test
