#pragma once
// Runs one of our programs as a user would from a shell, and collects its
// exit status and both outputs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace sky::test {

struct ProgramRun {
    int status = -1;  // the exit status, -1 when the program did not exit by itself
    std::string out, err;
};

struct ProgramRunOptions {
    std::filesystem::path folder{};  // the working folder; empty: this one
    bool err_terminal = false;       // standard error is a pseudo-terminal, not a pipe
};

inline std::string ReadAllOf(int fd) {
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, n);
    return text;
}

inline ProgramRun RunProgram(const char* path, std::vector<std::string> args,
                             const ProgramRunOptions& options = {}) {
    int out[2], err[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    if (options.err_terminal) {
        EXPECT_EQ(openpty(&err[0], &err[1], nullptr, nullptr, nullptr), 0);
        fcntl(err[0], F_SETFD, FD_CLOEXEC);
        fcntl(err[1], F_SETFD, FD_CLOEXEC);
    } else {
        EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    }
    args.insert(args.begin(), path);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string folder = options.folder.string();
    const pid_t pid = fork();
    if (pid == 0) {  // only calls that are safe between fork and exec
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
        execv(path, argv.data());
        _exit(127);
    }
    EXPECT_GT(pid, 0);
    close(out[1]);
    close(err[1]);
    ProgramRun r;
    // Standard error is read on the side so that neither pipe fills up.
    std::thread errors([&] { r.err = ReadAllOf(err[0]); });
    r.out = ReadAllOf(out[0]);
    errors.join();
    close(out[0]);
    close(err[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    r.status = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace sky::test
