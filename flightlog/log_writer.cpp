/*
 * Appends records to a log file through a raw descriptor and keeps them in step with the ticks
 * when writes fail. Append passes its payload and the owed count to AppendLogRecords, whose return
 * value says how many records went in; the new owed count follows from that. CreateNew must
 * succeed before anything can be appended or flushed.
 */
#include "flightlog/log_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "flightlog/log_format.h"

namespace sky {

size_t AppendLogRecords(int fd, size_t silent, std::span<const uint8_t> payload) {
    if (fd < 0 || payload.size() > 0xFFFF) return 0;
    const off_t start = lseek(fd, 0, SEEK_END);
    if (start < 0) return 0;
    std::vector<uint8_t> empties;
    empties.reserve(silent * kLogHeaderSize);
    for (size_t i = 0; i < silent; ++i) {
        auto empty = EncodeLogHeader(0);
        empties.insert(empties.end(), empty.begin(), empty.end());
    }
    auto header = EncodeLogHeader(static_cast<uint16_t>(payload.size()));
    // The parts point into empties and header, so neither may change before writev; the const_cast
    // is only for iovec's type, as writev just reads the payload.
    iovec parts[3] = {{empties.data(), empties.size()},
                      {header.data(), header.size()},
                      {const_cast<uint8_t*>(payload.data()), payload.size()}};
    const size_t total = empties.size() + header.size() + payload.size();
    ssize_t written;
    do {
        written = writev(fd, parts, 3);
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(total)) return silent + 1;
    if (written <= 0) return 0;
    // A short write (disk full) would leave a header whose payload is missing
    // and shift every later record; keep only the whole empty records.
    const size_t whole = std::min(static_cast<size_t>(written) / kLogHeaderSize, silent);
    // With 3-byte headers, silent 2 and a 10-byte payload, 12 written bytes give 12 / 3 = 4,
    // capped to 2, so the file is cut to start + 6.
    [[maybe_unused]] int cut = ftruncate(fd, start + static_cast<off_t>(whole * kLogHeaderSize));
    return whole;
}

bool AppendLogRecord(int fd, std::span<const uint8_t> payload) {
    return AppendLogRecords(fd, 0, payload) == 1;
}

LogWriter::~LogWriter() { Close(); }

LogWriter::CreateResult LogWriter::CreateNew(const std::filesystem::path& path) {
    Close();
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ >= 0) return CreateResult::created;
    return errno == EEXIST ? CreateResult::exists : CreateResult::failed;
}

bool LogWriter::Append(std::span<const uint8_t> payload) {
    const size_t in_file = AppendLogRecords(fd_, owed_, payload);
    if (in_file == owed_ + 1) {
        owed_ = 0;
        return true;
    }
    // This tick joins the debt: with 3 owed and 2 of them written, 3 - 2 + 1 = 2 remain.
    owed_ = owed_ - in_file + 1;
    return false;
}

bool LogWriter::Flush() { return fd_ >= 0 && fdatasync(fd_) == 0; }

void LogWriter::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    // The debt belongs to one file; a new log must not begin with empty records owed to the last.
    owed_ = 0;
}

}  // namespace sky
