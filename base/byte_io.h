#pragma once
// Bounded readers and writers over byte spans. A read past the end yields 0
// and marks the reader as failed instead of touching memory outside the span,
// so decoders of outside bytes can read first and check ok() once.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace sky {

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data, size_t offset = 0)
        : data_(data), pos_(offset), ok_(offset <= data.size()) {}

    bool ok() const { return ok_; }
    size_t position() const { return pos_; }
    size_t remaining() const { return pos_ <= data_.size() ? data_.size() - pos_ : 0; }
    bool Has(size_t n) const { return remaining() >= n; }
    void Skip(size_t n) { Take(n); }

    uint8_t U8() { return Take(1) ? data_[pos_ - 1] : 0; }
    int8_t S8() { return static_cast<int8_t>(U8()); }

    uint16_t U16BE() { return static_cast<uint16_t>(Big(2)); }
    int16_t S16BE() { return static_cast<int16_t>(U16BE()); }
    uint32_t U32BE() { return static_cast<uint32_t>(Big(4)); }
    int32_t S32BE() { return static_cast<int32_t>(U32BE()); }

    uint16_t U16LE() { return static_cast<uint16_t>(Little(2)); }
    int16_t S16LE() { return static_cast<int16_t>(U16LE()); }
    uint32_t U32LE() { return static_cast<uint32_t>(Little(4)); }
    int32_t S32LE() { return static_cast<int32_t>(U32LE()); }
    float F32LE() {
        uint32_t bits = U32LE();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    // Copies n bytes into out; on a short span copies nothing and fails.
    bool Bytes(uint8_t* out, size_t n) {
        if (!Take(n)) return false;
        if (n == 0) return true;
        std::memcpy(out, data_.data() + pos_ - n, n);
        return true;
    }

private:
    bool Take(size_t n) {
        if (!ok_ || remaining() < n) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }
    uint64_t Big(size_t n) {
        if (!Take(n)) return 0;
        uint64_t v = 0;
        for (size_t i = pos_ - n; i < pos_; ++i) v = (v << 8) | data_[i];
        return v;
    }
    uint64_t Little(size_t n) {
        if (!Take(n)) return 0;
        uint64_t v = 0;
        for (size_t i = pos_; i-- > pos_ - n;) v = (v << 8) | data_[i];
        return v;
    }

    std::span<const uint8_t> data_;
    size_t pos_;
    bool ok_;
};

// Writes into a fixed span; a write that does not fit writes nothing and
// marks the writer as failed.
class ByteWriter {
public:
    explicit ByteWriter(std::span<uint8_t> out) : out_(out) {}

    bool ok() const { return ok_; }
    size_t size() const { return pos_; }

    void U8(uint8_t v) {
        if (Room(1)) out_[pos_++] = v;
    }
    void U16BE(uint16_t v) { Big(v, 2); }
    void U32BE(uint32_t v) { Big(v, 4); }
    void U16LE(uint16_t v) { Little(v, 2); }
    void U32LE(uint32_t v) { Little(v, 4); }
    void F32LE(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        U32LE(bits);
    }
    void Bytes(std::span<const uint8_t> b) {
        if (b.empty() || !Room(b.size())) return;
        std::memcpy(out_.data() + pos_, b.data(), b.size());
        pos_ += b.size();
    }

private:
    bool Room(size_t n) {
        if (!ok_ || out_.size() - pos_ < n) {
            ok_ = false;
            return false;
        }
        return true;
    }
    void Big(uint32_t v, size_t n) {
        if (!Room(n)) return;
        for (size_t i = 0; i < n; ++i) out_[pos_++] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
    }
    void Little(uint32_t v, size_t n) {
        if (!Room(n)) return;
        for (size_t i = 0; i < n; ++i) out_[pos_++] = static_cast<uint8_t>(v >> (8 * i));
    }

    std::span<uint8_t> out_;
    size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace sky
