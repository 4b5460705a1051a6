#include "flightlog/log_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "flightlog/log_format.h"

namespace sky {

bool AppendLogRecord(int fd, std::span<const uint8_t> payload) {
    if (fd < 0 || payload.size() > 0xFFFF) return false;
    const off_t start = lseek(fd, 0, SEEK_END);
    if (start < 0) return false;
    auto header = EncodeLogHeader(static_cast<uint16_t>(payload.size()));
    iovec parts[2] = {{header.data(), header.size()},
                      {const_cast<uint8_t*>(payload.data()), payload.size()}};
    const size_t total = header.size() + payload.size();
    ssize_t written;
    do {
        written = writev(fd, parts, 2);
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(total)) return true;
    // A short write (disk full) would leave a header whose payload is missing
    // and shift every later record; take it back instead.
    if (written > 0) {
        [[maybe_unused]] int cut = ftruncate(fd, start);
    }
    return false;
}

LogWriter::~LogWriter() { Close(); }

LogWriter::CreateResult LogWriter::CreateNew(const std::filesystem::path& path) {
    Close();
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ >= 0) return CreateResult::created;
    return errno == EEXIST ? CreateResult::exists : CreateResult::failed;
}

void LogWriter::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace sky
