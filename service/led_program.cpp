/*
 * Edits, checks and converts the LED program as one byte image. CheckLedImage is the gate: Load,
 * and through it Receive and ReadLedFile, let bytes in only after it passes, and EnsureProgram
 * resets an image that fails it. Insert and Clear rely on that, moving bytes by the offsets in the
 * header and then correcting the length and the later starts. LedUnits and LedStep turn typed
 * seconds and LED states into a step word, and LedStepText turns one back into text.
 */
#include "service/led_program.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/decimal_text.h"
#include "base/file_io.h"

namespace sky::console {
namespace {

constexpr uint8_t kEmptyProgram[led::kEmptyLength] = {15, 0, 7, 9, 11, 13, 0, 0,
                                                      0,  0, 0, 0, 0,  0,  0};
constexpr uint8_t kFirstStart = 7;

// Words are stored high byte first: 0x10, 0x05 reads as 0x1005.
uint16_t WordAt(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

std::string Numbered(const char* before, int k, const char* after) {
    return before + std::to_string(k) + after;
}

}  // namespace

std::optional<std::string> CheckLedImage(std::span<const uint8_t> bytes) {
    const size_t n = bytes.size();
    if (n > led::kCapacity) return "The program is longer than 255 bytes";
    if (n < led::kEmptyLength) return "The program is shorter than the 15 bytes of an empty one";
    // Comes before the length comparison, which 255 bytes starting with 255 would pass.
    if (bytes[0] == led::kNoProgram) return "The length 255 marks a board without a program";
    if (bytes[0] != n) {
        return "The length byte says " + std::to_string(bytes[0]) + " bytes, but there are " +
               std::to_string(n);
    }
    if (bytes[2] != kFirstStart) return "Sequence 1 does not start at byte 7";
    for (int k = 1; k <= led::kSequences; ++k) {
        const size_t start = bytes[1 + k];
        // Sequences lie back to back, so the next start is this one's end. Starts 7 and 11 mean
        // one step and the end word, 7 and 9 an empty sequence.
        const size_t end = k < led::kSequences ? bytes[2 + k] : n;
        // Must precede the word reads: it keeps end inside the bytes and leaves room for at least
        // the end word.
        if (end > n || end < start + 2 || (end - start) % 2 != 0)
            return Numbered("The start offset of sequence ", k, " is out of order");
        if (WordAt(bytes, end - 2) != 0)
            return Numbered("Sequence ", k, " does not end with its end word");
        // Steps stops at the first zero word, so one in the middle would hide the steps behind it.
        for (size_t at = start; at + 2 < end; at += 2) {
            if (WordAt(bytes, at) == 0)
                return Numbered("Sequence ", k, " has an end word among its steps");
        }
    }
    return std::nullopt;
}

void TLedProgram::Reset() { Assign(kEmptyProgram); }

void TLedProgram::EnsureProgram() {
    if (CheckLedImage(Bytes())) Reset();
}

std::span<const uint8_t> TLedProgram::Bytes() const {
    return std::span<const uint8_t>(image_).first(length());
}

void TLedProgram::Assign(std::span<const uint8_t> bytes) {
    std::fill(std::copy(bytes.begin(), bytes.end(), image_.begin()), image_.end(), 0);
}

bool TLedProgram::Insert(int k, uint16_t word) {
    EnsureProgram();
    if (!CanAdd()) return false;
    // Both come from the header, so they are read before it changes. Inserting into sequence 1 of
    // the empty program: p = 9, l = 15, bytes 7 to 14 move to 9, the length becomes 17, the later
    // starts 11, 13 and 15, and the word goes to bytes 7 and 8.
    const size_t p = End(k);
    const size_t l = length();
    // The end word and everything after it move up one word.
    std::memmove(&image_[p], &image_[p - 2], l - (p - 2));
    image_[0] = static_cast<uint8_t>(l + 2);
    for (int next = k + 1; next <= led::kSequences; ++next) image_[1 + next] += 2;
    image_[p - 2] = static_cast<uint8_t>(word >> 8);
    image_[p - 1] = static_cast<uint8_t>(word);
    return true;
}

void TLedProgram::Clear(int k) {
    EnsureProgram();
    const size_t s = Start(k);
    const size_t n = End(k);
    const size_t l = length();
    // Bytes taken by steps, without the end word. Two steps from 7 with the end at 13 give d = 4,
    // and the end word moves from 11 to 7. An empty sequence gives 0 and nothing changes.
    const size_t d = n - s - 2;
    // The end word and everything after it move down onto the first step.
    std::memmove(&image_[s], &image_[n - 2], l - (n - 2));
    std::fill(&image_[l - d], &image_[l], 0);
    image_[0] = static_cast<uint8_t>(l - d);
    for (int next = k + 1; next <= led::kSequences; ++next) image_[1 + next] -= d;
}

std::vector<uint16_t> TLedProgram::Steps(int k) const {
    std::vector<uint16_t> steps;
    const size_t start = Start(k);
    const size_t end = std::min<size_t>(End(k), led::kCapacity);
    // Covers an empty sequence and, as this method does not call EnsureProgram, the all-zero
    // image, where start and end are both 0.
    if (end <= start + 2) return steps;
    for (size_t at = start; at + 1 < end; at += 2) {
        const uint16_t word = WordAt(image_, at);
        if (word == 0) break;
        steps.push_back(word);
    }
    return steps;
}

void TLedProgram::SetControl(int mode, int channel) {
    // Keeps the low four bits, the channel-used flags. Mode 3 and channel 2 over flags 0x05 give
    // 0xE5.
    image_[1] = static_cast<uint8_t>((mode & 3) << 6 | (channel & 3) << 4 | (image_[1] & 0x0F));
}

void TLedProgram::SetChannelUsed(int i, bool on) {
    image_[1] = static_cast<uint8_t>(on ? image_[1] | 1 << i : image_[1] & ~(1 << i));
}

void TLedProgram::SetEnabled(int k, bool on) {
    const int bit = 1 << (k - 1);
    image_[6] = static_cast<uint8_t>(on ? image_[6] | bit : image_[6] & ~bit);
}

std::optional<std::string> TLedProgram::Receive(std::span<const uint8_t> block) {
    if (block.empty()) return "The board sent an empty LED program";
    if (block[0] == led::kNoProgram) return std::nullopt;
    // Fewer bytes than stated are refused before first() would run past the block; bytes after the
    // stated length are ignored.
    if (block.size() < block[0]) return "The board's LED program is shorter than its length";
    return Load(block.first(block[0]));
}

std::optional<std::string> TLedProgram::Load(std::span<const uint8_t> bytes) {
    if (auto error = CheckLedImage(bytes)) return error;
    Assign(bytes);
    return std::nullopt;
}

std::optional<int64_t> LedUnits(std::string_view seconds) {
    // Hundredths truncated, then halved truncated: the same as truncating
    // seconds x 50.
    if (const auto hundredths = ParseScaledDecimal(seconds, 2)) return *hundredths / 2;
    // Numbers the exact parser does not take are far out of range either way
    // ("1e30", "1e-200"): their double is close enough.
    if (const auto value = ParseDecimalText(std::string(seconds))) {
        const double units = std::trunc(*value * 50);
        // Clamped before the cast, since converting a double outside the int64_t range is
        // undefined.
        if (units >= 0x1p62) return std::numeric_limits<int64_t>::max();
        if (units <= -0x1p62) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(units);
    }
    return std::nullopt;
}

std::optional<uint16_t> LedStep(int64_t units, const std::array<bool, 4>& leds) {
    if (units < 1 || units > led::kMaxUnits) return std::nullopt;
    // 5 units with LEDs 1 and 3 give 0x1000 | 0x4000 | 5 = 0x5005.
    uint16_t word = static_cast<uint16_t>(units);
    for (int i = 0; i < 4; ++i) {
        if (leds[i]) word |= static_cast<uint16_t>(0x1000 << i);
    }
    return word;
}

std::string LedStepText(uint16_t word) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (word & (0x1000 << i)) text += "LED" + std::to_string(i + 1) + " ";
    }
    if (text.empty()) text = "All off ";
    // Two significant digits, shown with two decimals: 1.34 s reads 1.30.
    char rounded[32];
    std::snprintf(rounded, sizeof rounded, "%.1e", (word & led::kMaxUnits) * 0.02);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.2f", std::strtod(rounded, nullptr));
    return text + "for " + shown + "sec";
}

std::optional<std::string> ReadLedFile(const std::string& path, TLedProgram& program) {
    std::string error;
    const auto bytes = ReadRegularFile(path, led::kCapacity, &error);
    if (!bytes) return error;
    if (auto reason = program.Load(*bytes)) return "Cannot load \"" + path + "\": " + *reason;
    return std::nullopt;
}

std::optional<std::string> WriteLedFile(const std::string& path, const TLedProgram& program) {
    std::string error;
    // The image is written unchecked. Before a Reset or load its length is 0 and there are no
    // bytes to write, so TForm5::Save runs EnsureProgram first.
    if (!WriteFileAtomically(path, program.Bytes(), &error)) return error;
    return std::nullopt;
}

}  // namespace sky::console
