/*
 * Collects text in a fixed-size buffer and hands it to a sink when room runs out or on Flush; the
 * last text needs an explicit Flush, as nothing writes it on destruction.
 */
#include "tracecaster/text_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sky::trace {

bool FileSink::Write(const char* data, size_t size) {
    errno = 0;
    if (std::fwrite(data, 1, size, file_) == size) return true;
    // A short write can leave errno at 0; EIO then stands in, since 0 from error() means no
    // failure.
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    return false;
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
