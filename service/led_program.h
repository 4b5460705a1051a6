#pragma once
// The board's LED program: four sequences of timed steps, each step a 16-bit
// word (LEDs 1-4 in bits 12-15, duration in 0.02 s units in bits 0-11), every
// sequence closed by a zero end word, behind a 7-byte header (length, control,
// four start offsets, enable bits). The same byte image goes over the link
// and into ".led" files. Every operation stays inside the 255-byte image
// whatever it holds.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sky::console {

namespace led {
constexpr size_t kCapacity = 255;
constexpr uint8_t kEmptyLength = 15;
// An image of this length or more cannot be sent, so none grows to it: the
// longest program that can be written has 115 steps (245 bytes).
constexpr uint8_t kTooLong = 246;
constexpr uint8_t kNoProgram = 255;  // the board's length byte when it holds none
constexpr int kSequences = 4;
constexpr uint16_t kMaxUnits = 0x0FFF;
constexpr const char* kTooLongText = "Program is too long!\nMAX 120 steps total";
}  // namespace led

class TLedProgram {
public:
    // All zero until the first Reset or load.
    TLedProgram() = default;

    // The empty program: 15 bytes, four sequences of only their end words.
    void Reset();
    // Reset when the image is no program (all zero at start, 255 from the board).
    void EnsureProgram();

    uint8_t length() const { return image_[0]; }
    // The meaningful bytes 0..L-1.
    std::span<const uint8_t> Bytes() const;
    bool TooLong() const { return length() >= led::kTooLong; }
    // One more step leaves a program that can still be sent.
    bool CanAdd() const { return length() + 2 < led::kTooLong; }

    // Appends a step to sequence k (1..4); false unless CanAdd.
    bool Insert(int k, uint16_t word);
    // Removes every step of sequence k (1..4).
    void Clear(int k);
    // The steps of sequence k up to its end word, never past the image.
    std::vector<uint16_t> Steps(int k) const;

    int mode() const { return image_[1] >> 6; }
    int channel() const { return (image_[1] >> 4) & 3; }
    bool ChannelUsed(int i) const { return (image_[1] >> i) & 1; }
    bool Enabled(int k) const { return (image_[6] >> (k - 1)) & 1; }
    void SetControl(int mode, int channel);
    void SetChannelUsed(int i, bool on);
    void SetEnabled(int k, bool on);

    // A program the board reported (message 41); a length of 255 (no program)
    // is ignored. Returns an error text and keeps the image when malformed.
    std::optional<std::string> Receive(std::span<const uint8_t> block);
    // A whole ".led" file; a malformed one is refused with the reason and the
    // image is kept.
    std::optional<std::string> Load(std::span<const uint8_t> bytes);

private:
    uint8_t Start(int k) const { return image_[1 + k]; }
    // End of sequence k: the next start, or L for the last.
    uint8_t End(int k) const { return k < led::kSequences ? Start(k + 1) : length(); }
    void Assign(std::span<const uint8_t> bytes);

    std::array<uint8_t, led::kCapacity> image_{};
};

// Why bytes are no well-formed LED program, or nothing when they are one.
std::optional<std::string> CheckLedImage(std::span<const uint8_t> bytes);

// A step time typed in seconds as 0.02 s units, truncated toward zero and
// read exactly ("0.58" is 29 units, never 28 as binary floating point gives).
// Numbers too large for 64 bits give the largest or smallest value; nothing
// when the text is no number.
std::optional<int64_t> LedUnits(std::string_view seconds);
// A step word from its units and the four LED states. Nothing for fewer
// than 1 or more than 4095 units: a zero word would end the sequence and
// longer ones spill into the LED bits.
std::optional<uint16_t> LedStep(int64_t units, const std::array<bool, 4>& leds);
constexpr const char* kLedDurationText = "Step time must be between 0.02 and 81.9 s";

// A list line: "LED1 LED3 for 0.10sec", "All off for 20.00sec".
std::string LedStepText(uint16_t word);

// Reads a ".led" file into program; the error text when it cannot be read or
// is malformed (the program is then unchanged).
std::optional<std::string> ReadLedFile(const std::string& path, TLedProgram& program);
// Writes the program's bytes; the error text when that fails.
std::optional<std::string> WriteLedFile(const std::string& path, const TLedProgram& program);

}  // namespace sky::console
