/*
 * Checks firmware images and server addresses, and runs the update conversation with the board's
 * bootloader. TFirmwareUpdate is a state machine moved on by the bootloader's requests and by
 * Tick, which steps the snapshot and measures silence. Begin leads through the snapshot, and a
 * question if that fails, to CallBootloader; the blocks then go out one per request until the end
 * marker. Stop and the final step both clear fw_busy and version_ok and call Ended.
 */
#include "console/firmware_update.h"

#include <cctype>
#include <cstdint>
#include <string_view>

#include "link/message_types.h"

namespace sky::console {

// The last byte must equal 0xAA XORed with all the bytes before it. For data 01 02: AA ^ 01 = AB,
// AB ^ 02 = A9, so the image 01 02 A9 passes. Two bytes are the minimum, one of data and the check
// byte.
FirmwareImageCheck CheckFirmwareImage(std::span<const uint8_t> image) {
    if (image.size() < 2) return FirmwareImageCheck::kTooShort;
    if (image.size() > TFirmwareUpdate::kMaxImageBytes) return FirmwareImageCheck::kTooLarge;
    uint8_t x = 0xAA;
    for (uint8_t b : image.first(image.size() - 1)) x ^= b;
    return x == image.back() ? FirmwareImageCheck::kOk : FirmwareImageCheck::kCorrupted;
}

namespace {

std::string Hex(uint8_t b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[b >> 4] + kDigits[b & 15];
}

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        // The text alone is lowered, so the prefix has to be given in lower case. The cast is
        // needed because tolower is undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::string FirmwareImageProblem(std::span<const uint8_t> image) {
    switch (CheckFirmwareImage(image)) {
        case FirmwareImageCheck::kOk:
            return {};
        case FirmwareImageCheck::kTooLarge:
            return "FW image too large!";
        case FirmwareImageCheck::kTooShort:
            return "Corrupted file! " + std::to_string(image.size()) +
                   (image.size() == 1 ? " byte" : " bytes") +
                   ": an image holds data and a check byte";
        case FirmwareImageCheck::kCorrupted:
            break;
    }
    // Only a corrupted image gets here, so it has at least two bytes and back() is valid.
    uint8_t x = 0xAA;
    for (uint8_t b : image.first(image.size() - 1)) x ^= b;
    return "Corrupted file! Check byte " + Hex(image.back()) + ", the data give " + Hex(x);
}

// A server typed with or without closing slashes gives the same address, with one slash before the
// file name.
std::string FirmwareImageUrl(std::string server, const std::string& file_name) {
    while (!server.empty() && server.back() == '/') server.pop_back();
    return server + "/" + file_name;
}

std::string FirmwareServerProblem(const std::string& server) {
    for (std::string_view scheme : {"https://", "http://"}) {
        if (!StartsWithNoCase(server, scheme)) continue;
        const std::string rest = server.substr(scheme.size());
        if (rest.empty() || rest.front() == '/') break;
        if (rest.find_first_of(" \t\r\n") != std::string::npos) break;
        return {};
    }
    return "The firmware server must be an http:// or https:// address with a host name";
}

// Whole kilobytes, rounded down: 2560 of 10240 bytes reads 2 KB of 10 KB. An unknown total (0 or
// less) leaves out the second half.
std::string DownloadProgressText(int64_t received, int64_t expected) {
    std::string text = "Downloading FW...";
    if (received <= 0) return text;
    text += " " + std::to_string(received / 1024) + " KB";
    if (expected > 0) text += " of " + std::to_string(expected / 1024) + " KB";
    return text;
}

bool TFirmwareUpdate::Begin(std::vector<uint8_t> image, uint32_t entry_code, int64_t now_ms) {
    if (busy() || CheckFirmwareImage(image) != FirmwareImageCheck::kOk) return false;
    image_ = std::move(image);
    entry_code_ = entry_code;
    pos_ = 0;
    // CheckFirmwareImage keeps the count within kMaxBlocks.
    blocks_ = static_cast<int16_t>((image_.size() + kBlockSize - 1) / kBlockSize);
    sent_ = 0;
    last_heard_ms_ = now_ms;
    erasing_ = false;
    link_.flags.fw_busy = true;
    if (snapshot_.start) {
        // Nothing goes to the bootloader before the configuration is safe.
        phase_ = Phase::kSnapshot;
        status_ = "Saving the board's configuration...";
        snapshot_.start(now_ms);
        return true;
    }
    CallBootloader(now_ms);
    return true;
}

void TFirmwareUpdate::CallBootloader(int64_t now_ms) {
    phase_ = Phase::kBootloader;
    // Silence is counted from this call, so time spent on the snapshot or the question is not held
    // against the bootloader.
    last_heard_ms_ = now_ms;
    status_ = "Calling bootloader...";
    TPacketBuilder& b = link_.builder;
    b.BeginPacket();
    b.PutByte(msg::kBootloaderStart);
    b.PutLong(entry_code_);
    b.SendPacket();
}

TFirmwareUpdate::Outcome TFirmwareUpdate::Proceed(bool update_anyway, int64_t now_ms) {
    if (!busy() || phase_ != Phase::kAsking) return Outcome::kNone;
    if (!update_anyway) return Stop("Update cancelled: no snapshot of the configuration");
    CallBootloader(now_ms);
    return Outcome::kProgress;
}

TFirmwareUpdate::Outcome TFirmwareUpdate::OnBootloaderStep(Payload p, int64_t now_ms) {
    // Requests count only in the bootloader phase; one arriving during the snapshot or the
    // question is dropped.
    if (!busy() || phase_ != Phase::kBootloader || p.empty()) return Outcome::kNone;
    last_heard_ms_ = now_ms;
    erasing_ = false;
    TPacketBuilder& b = link_.builder;
    switch (p[0]) {
        case 0:
            b.BeginPacket();
            b.PutByte(msg::kBootloaderParams);
            b.PutWord(static_cast<uint16_t>(blocks_));
            b.PutLong(0);
            b.PutLong(0);
            b.SendPacket();
            // The bootloader erases the chip now and asks for the first block after it.
            erasing_ = true;
            erase_seconds_ = 0;
            status_ = "Chip erase...";
            return Outcome::kProgress;
        case 1:
            // The bootloader may ask for the first block again: start over.
            status_ = ProgressText();
            sent_ = 0;
            pos_ = 0;
            SendBlock(0);
            sent_ = 1;
            return Outcome::kProgress;
        case 2:
            // sent_ is both the count of blocks sent and the number of the next one. The status is
            // made before sending, so with 4 blocks the last goes out at 75%; the request after it
            // gets the end marker, without data.
            if (sent_ < blocks_) {
                status_ = ProgressText();
                SendBlock(static_cast<uint16_t>(sent_));
                ++sent_;
                return Outcome::kProgress;
            }
            link_.flags.fw_busy = false;
            status_ = "FW updated";
            b.BeginPacket();
            b.PutByte(msg::kBootloaderBlock);
            b.PutWord(kEndMarker);
            b.SendPacket();
            link_.flags.version_ok = false;  // the handshake poll identifies the new build
            Ended(true);
            return Outcome::kFinished;
        default:
            return Outcome::kNone;
    }
}

TFirmwareUpdate::Outcome TFirmwareUpdate::OnWrongBootloader() {
    // The board says this even when no update runs; the text is shown either way.
    if (!busy() || phase_ != Phase::kBootloader) {
        // Outside the bootloader phase kProgress shows the text and ends nothing: a snapshot or
        // question in progress goes on.
        status_ = "Wrong bootloader! Stopped";
        return Outcome::kProgress;
    }
    return Stop("Wrong bootloader! Stopped");
}

TFirmwareUpdate::Outcome TFirmwareUpdate::Tick(int64_t now_ms) {
    if (!busy() || phase_ == Phase::kAsking) return Outcome::kNone;
    if (phase_ == Phase::kSnapshot) {
        switch (snapshot_.step(now_ms)) {
            case PreUpdateSnapshot::Progress::kReading:
                return Outcome::kNone;
            case PreUpdateSnapshot::Progress::kTaken:
                CallBootloader(now_ms);
                return Outcome::kProgress;
            case PreUpdateSnapshot::Progress::kFailed:
                // In this phase Tick waits without a time limit until Proceed brings the answer.
                phase_ = Phase::kAsking;
                status_ = "No snapshot of the configuration";
                return Outcome::kAskWithoutSnapshot;
        }
    }
    const int64_t silent_ms = now_ms - last_heard_ms_;
    if (silent_ms >= (erasing_ ? kEraseLimitMs : kSilenceLimitMs)) {
        return Stop("No answer from the bootloader! Stopped");
    }
    // While the chip is erased the status counts whole seconds: at 2300 ms it shows 2 s, and
    // further ticks return kNone until 3000 ms, so the label changes once a second.
    if (!erasing_ || silent_ms / 1000 == erase_seconds_) return Outcome::kNone;
    erase_seconds_ = silent_ms / 1000;
    status_ = "Chip erase... (" + std::to_string(erase_seconds_) + " s)";
    return Outcome::kProgress;
}

TFirmwareUpdate::Outcome TFirmwareUpdate::Stop(std::string text) {
    link_.flags.fw_busy = false;
    erasing_ = false;
    link_.flags.version_ok = false;  // whatever runs now is identified again
    Ended(false);
    status_ = std::move(text);
    return Outcome::kStopped;
}

void TFirmwareUpdate::Ended(bool flashed) {
    image_.clear();
    phase_ = Phase::kBootloader;
    if (snapshot_.ended) snapshot_.ended(flashed);
}

// Every block is 128 bytes; past the image's end the last byte (the check
// byte) repeats, as the bootloader expects.
void TFirmwareUpdate::SendBlock(uint16_t number) {
    // pos_ stops at the last index. For 130 bytes Begin counts (130 + 127) / 128 = 2 blocks; block
    // 1 carries bytes 128 and 129, then byte 129 another 126 times.
    TPacketBuilder& b = link_.builder;
    b.BeginPacket();
    b.PutByte(msg::kBootloaderBlock);
    b.PutWord(number);
    for (size_t i = 0; i < kBlockSize; ++i) {
        b.PutByte(image_[pos_]);
        if (pos_ + 1 < image_.size()) ++pos_;
    }
    b.SendPacket();
}

std::string TFirmwareUpdate::ProgressText() const {
    // 50 of 200 blocks give 25%; the test keeps a count of 0 from dividing by zero.
    const int percent = blocks_ > 0 ? sent_ * 100 / blocks_ : 100;
    return "Updating (" + std::to_string(percent) + "%)";
}

}  // namespace sky::console
