#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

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

struct StagedFiles::Entry {
    std::string target;
    std::string temp;  // the temporary's name; empty while it has none
    int fd = -1;
    std::FILE* file = nullptr;
    int write_error = 0;  // errno of the first failed write
};

namespace {

// The stream's writes go straight to the descriptor so that the reason of a
// failed write is kept: the stream itself only remembers that one failed.
ssize_t WriteStaged(void* cookie, const char* data, size_t size) {
    auto* entry = static_cast<StagedFiles::Entry*>(cookie);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(entry->fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            if (entry->write_error == 0) entry->write_error = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// The descriptor outlives the stream: Commit still links and syncs it.
int CloseStaged(void*) { return 0; }

std::string ProcFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string FolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// A file without a name in the target's folder, or -1 where the file system
// cannot make one or it could not be linked later (no /proc).
int OpenUnnamed(const std::string& target) {
#ifdef O_TMPFILE
    int fd = ::open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::access(ProcFdPath(fd).c_str(), F_OK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
#else
    (void)target;
    return -1;
#endif
}

// Gives an unnamed temporary a free name beside its target.
bool NameTemporary(StagedFiles::Entry& e) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = e.target + ".";
        for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        if (::linkat(AT_FDCWD, ProcFdPath(e.fd).c_str(), AT_FDCWD, name.c_str(),
                     AT_SYMLINK_FOLLOW) == 0) {
            e.temp = std::move(name);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

}  // namespace

StagedFiles::StagedFiles() = default;
StagedFiles::~StagedFiles() { Discard(); }

std::FILE* StagedFiles::Stage(const std::string& target, std::string* error) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (error) *error = "Cannot write file \"" + target + "\": it is a folder";
        return nullptr;
    }
    auto entry = std::make_unique<Entry>();
    entry->target = target;
    entry->fd = OpenUnnamed(target);
    if (entry->fd < 0) {
        // A named temporary where the file system has no unnamed ones.
        entry->temp = target + ".XXXXXX";
        entry->fd = ::mkostemp(entry->temp.data(), O_CLOEXEC);
        if (entry->fd < 0) {
            if (error) *error = FileError("Cannot create file", target, errno);
            return nullptr;
        }
    }
    ::fchmod(entry->fd, TargetMode(target));
    entry->file = ::fopencookie(entry.get(), "wb", {nullptr, WriteStaged, nullptr, CloseStaged});
    if (entry->file == nullptr) {
        int err = errno;
        ::close(entry->fd);
        if (!entry->temp.empty()) ::unlink(entry->temp.c_str());
        if (error) *error = FileError("Cannot create file", target, err);
        return nullptr;
    }
    entries_.push_back(std::move(entry));
    return entries_.back()->file;
}

bool StagedFiles::Commit(std::string* error) {
    const auto fail = [&](const Entry& e, int err) {
        if (error) *error = FileError("Cannot write file", e.target, err);
        Discard();
        return false;
    };
    for (auto& e : entries_) {
        errno = 0;
        bool ok = std::fflush(e->file) == 0 && std::ferror(e->file) == 0 && e->write_error == 0 &&
                  ::fsync(e->fd) == 0;
        int err = e->write_error != 0 ? e->write_error : errno != 0 ? errno : EIO;
        std::fclose(e->file);
        e->file = nullptr;
        if (!ok) return fail(*e, err);
    }
    // Every file gets its name only now, just before all are renamed.
    for (auto& e : entries_) {
        if (e->temp.empty() && !NameTemporary(*e)) return fail(*e, errno);
    }
    for (auto& e : entries_) {
        if (::rename(e->temp.c_str(), e->target.c_str()) != 0) return fail(*e, errno);
        e->temp.clear();
    }
    Discard();  // closes the descriptors; every file is in place
    return true;
}

void StagedFiles::Discard() {
    for (auto& e : entries_) {
        if (e->file != nullptr) std::fclose(e->file);
        if (e->fd >= 0) ::close(e->fd);
        if (!e->temp.empty()) ::unlink(e->temp.c_str());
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
