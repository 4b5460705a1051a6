#pragma once
// Writing flight logs. Each record goes to the file in one write that ends in
// the kernel before the call returns, so a log survives the program being
// killed at any moment: at worst it ends after the last whole record.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace sky {

// Appends `silent` empty records and then one record of `payload` (marker,
// length high, length low, payload) with a single write at the end of the
// file open as `fd` (opened with O_APPEND). Returns how many of these records
// are whole in the file afterwards: silent + 1 when all went in. A write that
// fails part way is cut back to the last whole record, so the file never
// holds half a record. Payloads longer than 65535 bytes cannot be encoded and
// are refused.
size_t AppendLogRecords(int fd, size_t silent, std::span<const uint8_t> payload);

// One record, nothing before it; true when it is in the file.
bool AppendLogRecord(int fd, std::span<const uint8_t> payload);

// The recorder's log file. Record k of the file is tick k of the recording:
// a tick whose record cannot be written (disk full) keeps its place as an
// empty record, written ahead of the next record that fits.
class LogWriter {
public:
    enum class CreateResult { created, exists, failed };

    LogWriter() = default;
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Creates a new empty file; never replaces an existing one.
    CreateResult CreateNew(const std::filesystem::path& path);
    // Appends one tick's record, after the empty records still owed, in one
    // write. False when this tick's record is not in the file; it is then
    // owed as an empty record.
    bool Append(std::span<const uint8_t> payload);
    // Makes everything appended so far durable (fdatasync); false when the
    // system reports that it could not.
    bool Flush();
    void Close();

    // Ticks whose records are not in the file yet.
    size_t owed() const { return owed_; }

private:
    int fd_ = -1;
    size_t owed_ = 0;
};

}  // namespace sky
