#pragma once
// Reading flight logs: the counting scan, the sequential reader and the seek.
// Every read is bounded by the file: a header or payload cut short by the end
// of the file reads as a failure, never as bytes from elsewhere.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "flightlog/log_format.h"

namespace sky {

class LogReader {
public:
    LogReader() = default;
    // Takes over an already open file descriptor (for example of a memory file).
    explicit LogReader(int fd);
    ~LogReader();
    LogReader(const LogReader&) = delete;
    LogReader& operator=(const LogReader&) = delete;

    // Opens a regular file for reading without ever blocking; false when it
    // cannot be opened or is not a regular file (a FIFO, a device, a folder).
    bool Open(const std::filesystem::path& path);
    void Close();

    // Size in bytes, taken when the file was opened.
    uint64_t size() const { return size_; }

    // Back to offset 0.
    void Rewind();

    // Reads the next 3-byte header; false when fewer than 3 bytes remain.
    bool ReadHeader(LogRecordHeader& header);
    // Reads exactly out.size() payload bytes; false when the file ends first.
    bool ReadPayload(std::span<uint8_t> out);
    // The next n bytes (n up to 65535, a whole payload) without copying them;
    // valid until the next call. Null when the file ends first.
    const uint8_t* ViewPayload(size_t n);
    // The next n bytes (n up to 65535) without passing over them; valid until
    // the next call. Null when the file ends first.
    const uint8_t* Peek(size_t n);
    // Passes over n bytes; false when the file ends first.
    bool Skip(size_t n);

    // Positions the reader at record k by walking k headers from offset 0
    // without testing markers; false when the file ends first.
    bool SeekToRecord(int32_t k);

private:
    void Adopt(int fd);
    // Makes at least n unread bytes available in the buffer, if the file has them.
    bool Fill(size_t n);
    size_t Available() const { return end_ - begin_; }

    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t file_pos_ = 0;  // where the next read from the file starts
    std::unique_ptr<uint8_t[]> buffer_;
    size_t begin_ = 0, end_ = 0;  // unread bytes are buffer_[begin_, end_)
};

// The counting scan: records that pass the marker and size tests and end
// before the end of the file (so the last record of a file is never counted).
// Leaves the reader at offset 0. A file under 3 bytes counts 0.
int32_t CountLogRecords(LogReader& file, size_t max_total_size);

// Opens and counts; empty when the file cannot be opened or holds fewer than
// 3 bytes ("Invalid file").
std::optional<int32_t> CountLogRecords(const std::filesystem::path& path, size_t max_total_size);

}  // namespace sky
