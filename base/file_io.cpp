#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sky {
namespace {

std::string FileError(const char* what, const std::string& path, int err) {
    return std::string(what) + " \"" + path + "\": " + std::strerror(err);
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

int OpenRegularFile(const std::string& path, std::string* error) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = FileError("Cannot open file", path, errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error) *error = "Cannot open file \"" + path + "\": not a regular file";
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::optional<std::vector<uint8_t>> ReadRegularFile(const std::string& path, uint64_t max_bytes,
                                                    std::string* error) {
    int fd = OpenRegularFile(path, error);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    ::fstat(fd, &st);
    const auto too_large = [&] {
        ::close(fd);
        if (error)
            *error = "Cannot read file \"" + path + "\": larger than " + std::to_string(max_bytes) +
                     " bytes";
        return std::nullopt;
    };
    if (static_cast<uint64_t>(st.st_size) > max_bytes) return too_large();
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    for (;;) {
        // The file may grow while it is read: read on, within the limit.
        if (got == bytes.size()) {
            if (bytes.size() >= max_bytes) {
                uint8_t probe;
                ssize_t n = ::read(fd, &probe, 1);
                if (n > 0) return too_large();
                if (n < 0 && errno == EINTR) continue;
                break;
            }
            bytes.resize(std::min<uint64_t>(max_bytes, bytes.size() + 65536));
        }
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            if (error) *error = FileError("Cannot read file", path, err);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

StagedFiles::~StagedFiles() { Discard(); }

std::FILE* StagedFiles::Stage(const std::string& target, std::string* error) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (error) *error = "Cannot write file \"" + target + "\": it is a folder";
        return nullptr;
    }
    Entry entry{target, target + ".XXXXXX", nullptr};
    int fd = ::mkostemp(entry.temp.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = FileError("Cannot create file", target, errno);
        return nullptr;
    }
    ::fchmod(fd, TargetMode(target));
    entry.file = ::fdopen(fd, "wb");
    if (entry.file == nullptr) {
        int err = errno;
        ::close(fd);
        ::unlink(entry.temp.c_str());
        if (error) *error = FileError("Cannot create file", target, err);
        return nullptr;
    }
    entries_.push_back(std::move(entry));
    return entries_.back().file;
}

bool StagedFiles::Commit(std::string* error) {
    for (Entry& e : entries_) {
        errno = 0;
        bool ok =
            std::ferror(e.file) == 0 && std::fflush(e.file) == 0 && ::fsync(fileno(e.file)) == 0;
        int err = errno != 0 ? errno : EIO;
        if (std::fclose(e.file) != 0 && ok) {
            ok = false;
            err = errno;
        }
        e.file = nullptr;
        if (!ok) {
            if (error) *error = FileError("Cannot write file", e.target, err);
            Discard();
            return false;
        }
    }
    for (Entry& e : entries_) {
        if (::rename(e.temp.c_str(), e.target.c_str()) != 0) {
            if (error) *error = FileError("Cannot write file", e.target, errno);
            Discard();
            return false;
        }
        e.temp.clear();
    }
    entries_.clear();
    return true;
}

void StagedFiles::Discard() {
    for (Entry& e : entries_) {
        if (e.file != nullptr) std::fclose(e.file);
        if (!e.temp.empty()) ::unlink(e.temp.c_str());
    }
    entries_.clear();
}

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                         std::string* error) {
    StagedFiles out;
    std::FILE* file = out.Stage(path, error);
    if (file == nullptr) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    return out.Commit(error);
}

}  // namespace sky
