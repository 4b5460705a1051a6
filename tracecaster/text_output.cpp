#include "tracecaster/text_output.h"

#include <algorithm>
#include <cstring>

namespace sky::trace {

FileSink::~FileSink() { Close(); }

bool FileSink::Create(const std::filesystem::path& path) {
    Close();
    // An old output is replaced by a new file rather than cut to zero and
    // rewritten: file systems flush a truncated file on close, which would
    // make every repeated conversion wait for the disk.
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path, ignored)) std::filesystem::remove(path, ignored);
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
}

bool FileSink::Write(const char* data, size_t size) {
    return file_ != nullptr && std::fwrite(data, 1, size, file_) == size;
}

bool FileSink::Close() {
    if (file_ == nullptr) return true;
    bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

namespace {
// Callers ask for room for one line or point at a time, never more than this.
constexpr size_t kMinimumCapacity = 4096;
}  // namespace

TextBuffer::TextBuffer(TextSink& sink, size_t capacity)
    : sink_(sink),
      capacity_(std::max(capacity, kMinimumCapacity)),
      data_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

void TextBuffer::Append(std::string_view text) {
    while (!text.empty()) {
        size_t piece = std::min(text.size(), capacity_);
        char* at = Room(piece);
        std::memcpy(at, text.data(), piece);
        Commit(at + piece);
        text.remove_prefix(piece);
    }
}

bool TextBuffer::Flush() {
    if (used_ > 0 && !sink_.Write(data_.get(), used_)) ok_ = false;
    used_ = 0;
    return ok_;
}

}  // namespace sky::trace
