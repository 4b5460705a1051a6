/*
 * Works out which lock file belongs to a serial device and deletes that file when its owner is
 * gone. The path comes from the first lock folder that fits. The file's first bytes, its age and
 * this machine's name are then gathered as facts, and the verdict is reached from those. Only a
 * regular file judged stale is removed.
 */
#include "platform/serial_lock.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>

namespace sky {
namespace {

// The port layer's own order of lock folders.
constexpr std::array<const char*, 8> kLockFolders = {
    "/var/lock", "/etc/locks",        "/var/spool/locks", "/var/spool/uucp",
    "/tmp",      "/var/tmp",          "/var/lock/lockdev", "/run/lock"};

// Cuts the first line off text and returns it without its newline. With no newline left the whole
// text is the line and text becomes empty, so a further call returns an empty line.
std::string_view Line(std::string_view& text) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    return line;
}

bool ProcessRuns(int64_t pid) {
    // kill takes zero and negative ids as process groups, and a larger id would not survive the
    // cast to pid_t.
    if (pid <= 0 || pid > INT32_MAX) return false;
    // Signal 0 only asks whether the process exists; EPERM means it does but belongs to another
    // user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string HostName() {
    std::array<char, 256> name{};
    // The last byte is held back and stays zero, so a name that is cut short is still terminated.
    if (::gethostname(name.data(), name.size() - 1) != 0) return {};
    return name.data();
}

}  // namespace

std::string SerialLockPath(const std::string& device_path) {
    std::string name = device_path;
    if (name.rfind("/dev/", 0) == 0) name.erase(0, 5);
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    for (const char* folder : kLockFolders) {
        const std::string path = std::string(folder) + "/LCK.." + name;
        if (::access(folder, R_OK) != 0) continue;
        // A lock already in a folder counts even when that folder cannot be written.
        if (::access(path.c_str(), F_OK) == 0 || ::access(folder, W_OK) == 0) return path;
    }
    return {};
}

bool SerialLockIsStale(const SerialLockFacts& facts) {
    std::string_view rest = facts.content;
    const std::string_view pid_text = Line(rest);
    if (pid_text.empty()) return facts.age_seconds >= kEmptyLockGraceSeconds;
    int64_t pid = 0;
    const auto [end, error] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
    // The whole line must be a number: "12x" yields 12 but stops before the x, so only its age
    // decides.
    if (error != std::errc() || end != pid_text.data() + pid_text.size()) {
        return facts.age_seconds >= kEmptyLockGraceSeconds;  // not a lock anyone finished
    }
    Line(rest);  // the program's name
    const std::string_view host = Line(rest);
    // A lock without a host line is taken as one of this machine.
    if (!host.empty() && host != facts.host) return false;
    return !(facts.running ? facts.running(pid) : ProcessRuns(pid));
}

bool RemoveStaleSerialLock(const std::string& device_path) {
    const std::string path = SerialLockPath(device_path);
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in the lock's place is left alone.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::array<char, 512> head{};
    std::ifstream in(path, std::ios::binary);
    in.read(head.data(), head.size());
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::string host = HostName();  // outlives the view the facts keep of it
    const SerialLockFacts facts{
        .content = std::string_view(head.data(), static_cast<size_t>(in.gcount())),
        .age_seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count() - st.st_mtime,
        .host = host,
        .running = ProcessRuns};
    if (!SerialLockIsStale(facts)) return false;
    return std::remove(path.c_str()) == 0;
}

}  // namespace sky
