#pragma once
// Buffered text output: lines are formatted straight into a large buffer that
// goes to its destination in big writes.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace sky::trace {

class TextSink {
public:
    virtual ~TextSink() = default;
    virtual bool Write(const char* data, size_t size) = 0;
    // How much to collect before writing: large for files, small for memory.
    virtual size_t BufferSize() const { return 1 << 20; }
};

// Writes to a stream opened and closed elsewhere (a staged output file) and
// keeps the reason of the first failed write.
class FileSink : public TextSink {
public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    bool Write(const char* data, size_t size) override;
    // The errno of the first failed write, 0 while all went well.
    int error() const { return error_; }

private:
    std::FILE* file_;
    int error_ = 0;
};

class StringSink : public TextSink {
public:
    std::string text;
    bool Write(const char* data, size_t size) override {
        text.append(data, size);
        return true;
    }
    size_t BufferSize() const override { return 8 * 1024; }
};

class TextBuffer {
public:
    // Rooms of up to 4096 bytes can always be had.
    explicit TextBuffer(TextSink& sink, size_t capacity);

    // A pointer to at least n free bytes; write there and Commit the end.
    char* Room(size_t n) {
        if (capacity_ - used_ < n) Flush();
        return data_.get() + used_;
    }
    void Commit(const char* end) { used_ = static_cast<size_t>(end - data_.get()); }
    void Append(std::string_view text);

    // Hands everything buffered to the sink; false once any write failed.
    bool Flush();
    bool ok() const { return ok_; }

private:
    TextSink& sink_;
    size_t capacity_;
    std::unique_ptr<char[]> data_;
    size_t used_ = 0;
    bool ok_ = true;
};

}  // namespace sky::trace
