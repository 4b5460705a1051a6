#include "mission/mission_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sky::console {
namespace {

using namespace mission;

constexpr size_t kMaxFileBytes = kMaxLines * kRecordSize;

std::string SystemError(const char* what, const std::string& path, int err) {
    return std::string(what) + " \"" + path + "\". " + std::strerror(err);
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return true;
}

// The mode a newly created file would get, or the old file's mode.
mode_t TargetMode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

TMissionFileContents DecodeMissionFile(std::span<const uint8_t> bytes) {
    TMissionFileContents out;
    bytes = bytes.first(std::min(bytes.size(), kMaxFileBytes));
    for (size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
        TMissionItem item = *DecodeMissionRecord(bytes.subspan(at));
        out.lines.push_back(item);
        if (IsEndMarker(item.command)) {
            out.had_end_marker = true;
            return out;
        }
    }
    out.lines.assign(1, EndMarker());
    return out;
}

std::vector<uint8_t> EncodeMissionFile(std::span<const TMissionItem> lines) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < lines.size() && i < kMaxLines; ++i) {
        TMissionRecord record = EncodeMissionRecord(lines[i]);
        out.insert(out.end(), record.begin(), record.end());
        if (IsEndMarker(lines[i].command)) break;
    }
    return out;
}

std::variant<TMissionFileContents, std::string> LoadMissionFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return SystemError("Cannot open file", path, errno);
    std::vector<uint8_t> bytes(kMaxFileBytes);
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return SystemError("Cannot read file", path, err);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return DecodeMissionFile(bytes);
}

std::optional<std::string> SaveMissionFile(const std::string& path,
                                           std::span<const TMissionItem> lines) {
    std::vector<uint8_t> bytes = EncodeMissionFile(lines);
    std::string temp = path + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return SystemError("Cannot create file", path, errno);
    bool ok = ::fchmod(fd, TargetMode(path)) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return SystemError("Cannot write file", path, err);
    }
    return std::nullopt;
}

}  // namespace sky::console
