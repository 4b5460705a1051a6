/*
 * Reads a log front to back through one buffer that Fill alone loads from the file. Headers,
 * payloads, peeks and skips all work on the unread range it keeps. File reads use pread at
 * file_pos_, so the descriptor's own offset plays no part and a rewind only resets positions.
 */
#include "flightlog/log_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "base/file_io.h"

namespace sky {
namespace {
// Room for the largest record a header can announce, so any payload can be
// handed out in one piece; reads from the file are this large.
constexpr size_t kBufferSize = 128 * 1024;
}  // namespace

LogReader::LogReader(int fd) { Adopt(fd); }

LogReader::~LogReader() { Close(); }

bool LogReader::Open(const std::filesystem::path& path) {
    Close();
    // Folders, devices and FIFOs are not logs; a FIFO is refused without
    // waiting for a writer.
    int fd = OpenRegularFile(path.string(), nullptr);
    if (fd < 0) return false;
    Adopt(fd);
    return true;
}

// Expects no descriptor to be held, which is why Open closes first. A negative fd leaves a reader
// without a buffer, on which header reads fail.
void LogReader::Adopt(int fd) {
    fd_ = fd;
    size_ = 0;
    if (fd_ < 0) return;
    struct stat info;
    if (fstat(fd_, &info) == 0 && info.st_size > 0) size_ = static_cast<uint64_t>(info.st_size);
    buffer_ = std::make_unique_for_overwrite<uint8_t[]>(kBufferSize);
    Rewind();
}

void LogReader::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    size_ = 0;
    buffer_.reset();
    Rewind();
}

void LogReader::Rewind() {
    file_pos_ = 0;
    begin_ = end_ = 0;
}

// A failed call keeps the bytes it did get as unread, so a smaller request can still succeed
// afterwards.
bool LogReader::Fill(size_t n) {
    if (Available() >= n) return true;
    if (fd_ < 0 || n > kBufferSize) return false;
    // Moving the unread tail to the front makes room for n bytes; the ranges may overlap, hence
    // memmove. This is also what invalidates pointers handed out earlier.
    std::memmove(buffer_.get(), buffer_.get() + begin_, Available());
    end_ -= begin_;
    begin_ = 0;
    while (end_ < n) {
        ssize_t got =
            pread(fd_, buffer_.get() + end_, kBufferSize - end_, static_cast<off_t>(file_pos_));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        end_ += static_cast<size_t>(got);
        file_pos_ += static_cast<uint64_t>(got);
    }
    return true;
}

bool LogReader::ReadHeader(LogRecordHeader& header) {
    if (!Fill(kLogHeaderSize)) return false;
    header = DecodeLogHeader(buffer_.get() + begin_);
    begin_ += kLogHeaderSize;
    return true;
}

const uint8_t* LogReader::ViewPayload(size_t n) {
    // With a file open, a length of 0 gives a non-null pointer, so an empty payload is not taken
    // for the end of the file.
    if (!Fill(n)) return nullptr;
    const uint8_t* at = buffer_.get() + begin_;
    begin_ += n;
    return at;
}

const uint8_t* LogReader::Peek(size_t n) { return Fill(n) ? buffer_.get() + begin_ : nullptr; }

bool LogReader::ReadPayload(std::span<uint8_t> out) {
    const uint8_t* at = ViewPayload(out.size());
    if (at == nullptr) return false;
    std::memcpy(out.data(), at, out.size());
    return true;
}

bool LogReader::Skip(size_t n) {
    while (n > 0) {
        // Asking for one byte still reads as much as the buffer takes, so n may be larger than the
        // buffer.
        if (Available() == 0 && !Fill(1)) return false;
        size_t piece = std::min(n, Available());
        begin_ += piece;
        n -= piece;
    }
    return true;
}

// Records vary in length, so the cost grows with k. Zero or a negative k stops at the first
// record; a failed walk leaves the reader where it ended.
bool LogReader::SeekToRecord(int32_t k) {
    Rewind();
    LogRecordHeader header;
    for (int32_t i = 0; i < k; ++i) {
        if (!ReadHeader(header) || !Skip(header.length)) return false;
    }
    return true;
}

int32_t CountLogRecords(LogReader& file, size_t max_total_size) {
    const uint64_t file_size = file.size();
    uint64_t offset = 0;
    int32_t count = 0;
    file.Rewind();
    LogRecordHeader header;
    // The limit on count keeps the increment below from overflowing.
    while (count < std::numeric_limits<int32_t>::max() && file.ReadHeader(header)) {
        const uint64_t size = header.TotalSize();
        // With >=, a record ending exactly at the file's end stops the scan: two empty records
        // make 6 bytes, the first ends at 3 and counts, the second ends at 6 and does not.
        if (offset + size >= file_size || !header.HasMarker() || size > max_total_size) break;
        if (!file.Skip(header.length)) break;
        ++count;
        offset += size;
    }
    file.Rewind();
    return count;
}

std::optional<int32_t> CountLogRecords(const std::filesystem::path& path, size_t max_total_size) {
    LogReader file;
    if (!file.Open(path) || file.size() < kLogHeaderSize) return std::nullopt;
    return CountLogRecords(file, max_total_size);
}

}  // namespace sky
