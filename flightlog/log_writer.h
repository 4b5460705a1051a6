#pragma once
// Writing flight logs. Each record goes to the file in one write that ends in
// the kernel before the call returns, so a log survives the program being
// killed at any moment: at worst it ends after the last whole record.

#include <cstdint>
#include <filesystem>
#include <span>

namespace sky {

// Appends one record (marker, length high, length low, payload) with a single
// write at the end of the file open as `fd` (opened with O_APPEND). A write
// that fails part way is cut back, so the file never holds half a record.
// Payloads longer than 65535 bytes cannot be encoded and are refused.
bool AppendLogRecord(int fd, std::span<const uint8_t> payload);

class LogWriter {
public:
    enum class CreateResult { created, exists, failed };

    LogWriter() = default;
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Creates a new empty file; never replaces an existing one.
    CreateResult CreateNew(const std::filesystem::path& path);
    bool Append(std::span<const uint8_t> payload) { return AppendLogRecord(fd_, payload); }
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace sky
