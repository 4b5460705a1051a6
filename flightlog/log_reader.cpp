#include "flightlog/log_reader.h"

#include <sys/stat.h>

#include <limits>

namespace sky {
namespace {
constexpr size_t kStdioBufferSize = 64 * 1024;
}

LogReader::LogReader(std::FILE* file) { Adopt(file); }

LogReader::~LogReader() { Close(); }

bool LogReader::Open(const std::filesystem::path& path) {
    Close();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);  // folders and devices are not logs
        return false;
    }
    Adopt(file);
    return true;
}

void LogReader::Adopt(std::FILE* file) {
    file_ = file;
    if (file_ == nullptr) return;
    // Logs are read front to back in small pieces; a large stdio buffer turns
    // that into few system calls.
    stdio_buffer_ = std::make_unique_for_overwrite<char[]>(kStdioBufferSize);
    std::setvbuf(file_, stdio_buffer_.get(), _IOFBF, kStdioBufferSize);
    size_ = 0;
    if (fseeko(file_, 0, SEEK_END) == 0) {
        off_t end = ftello(file_);
        if (end > 0) size_ = static_cast<uint64_t>(end);
    }
    Rewind();
}

void LogReader::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
    stdio_buffer_.reset();
}

void LogReader::Rewind() {
    if (file_ != nullptr) fseeko(file_, 0, SEEK_SET);
}

bool LogReader::ReadHeader(LogRecordHeader& header) {
    uint8_t bytes[kLogHeaderSize];
    if (!ReadPayload(bytes)) return false;
    header = DecodeLogHeader(bytes);
    return true;
}

bool LogReader::ReadPayload(std::span<uint8_t> out) {
    if (file_ == nullptr) return false;
    return std::fread(out.data(), 1, out.size(), file_) == out.size();
}

bool LogReader::Skip(size_t n) {
    uint8_t scratch[4096];
    while (n > 0) {
        size_t piece = n < sizeof scratch ? n : sizeof scratch;
        if (!ReadPayload({scratch, piece})) return false;
        n -= piece;
    }
    return true;
}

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
    while (count < std::numeric_limits<int32_t>::max() && file.ReadHeader(header)) {
        const uint64_t size = header.TotalSize();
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
