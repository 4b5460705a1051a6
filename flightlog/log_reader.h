#pragma once
// Reading flight logs: the counting scan, the sequential reader and the seek.
// Every read is bounded by the file: a header or payload cut short by the end
// of the file reads as a failure, never as bytes from elsewhere.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "flightlog/log_format.h"

namespace sky {

class LogReader {
public:
    LogReader() = default;
    // Takes over an already open stream (for example one over memory).
    explicit LogReader(std::FILE* file);
    ~LogReader();
    LogReader(const LogReader&) = delete;
    LogReader& operator=(const LogReader&) = delete;

    // Opens for reading; false when the file cannot be opened.
    bool Open(const std::filesystem::path& path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // Size in bytes, taken when the file was opened.
    uint64_t size() const { return size_; }

    // Back to offset 0.
    void Rewind();

    // Reads the next 3-byte header; false when fewer than 3 bytes remain.
    bool ReadHeader(LogRecordHeader& header);
    // Reads exactly out.size() payload bytes; false when the file ends first.
    bool ReadPayload(std::span<uint8_t> out);
    // Passes over n bytes by reading them; false when the file ends first.
    bool Skip(size_t n);

    // Positions the reader at record k by walking k headers from offset 0
    // without testing markers; false when the file ends first.
    bool SeekToRecord(int32_t k);

private:
    void Adopt(std::FILE* file);

    std::FILE* file_ = nullptr;
    uint64_t size_ = 0;
    std::unique_ptr<char[]> stdio_buffer_;
};

// The counting scan: records that pass the marker and size tests and end
// before the end of the file (so the last record of a file is never counted).
// Leaves the reader at offset 0. A file under 3 bytes counts 0.
int32_t CountLogRecords(LogReader& file, size_t max_total_size);

// Opens and counts; empty when the file cannot be opened or holds fewer than
// 3 bytes ("Invalid file").
std::optional<int32_t> CountLogRecords(const std::filesystem::path& path, size_t max_total_size);

}  // namespace sky
