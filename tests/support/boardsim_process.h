#pragma once
// boardsim run as a separate process, for tests over real sockets: the
// first line it prints names the port a station opens.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace sky::test {

class BoardsimServer {
public:
    BoardsimServer(const char* program, std::vector<std::string> args) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // "boardsim: NAME"; the bound only keeps a broken build from hanging.
        std::string line;
        char c;
        pollfd p{out[0], POLLIN, 0};
        while (poll(&p, 1, 10000) == 1 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        const std::string prefix = "boardsim: ";
        if (line.rfind(prefix, 0) == 0) port_name_ = line.substr(prefix.size());
    }
    ~BoardsimServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    BoardsimServer(const BoardsimServer&) = delete;
    BoardsimServer& operator=(const BoardsimServer&) = delete;

    // "tcp:127.0.0.1:P" or "udpout:127.0.0.1:P"; empty when it did not start.
    const std::string& port_name() const { return port_name_; }

private:
    pid_t pid_ = -1;
    std::string port_name_;
};

}  // namespace sky::test
