#include "console/firmware_update.h"

#include <algorithm>
#include <cstdint>

#include "link/message_types.h"

namespace sky::console {

FirmwareImageCheck CheckFirmwareImage(std::span<const uint8_t> image) {
    if (image.size() < 2) return FirmwareImageCheck::kTooShort;
    uint8_t x = 0xAA;
    for (uint8_t b : image.first(image.size() - 1)) x ^= b;
    return x == image.back() ? FirmwareImageCheck::kOk : FirmwareImageCheck::kCorrupted;
}

bool TFirmwareUpdate::Begin(std::vector<uint8_t> image, uint32_t entry_code, int64_t now_ms) {
    if (busy() || CheckFirmwareImage(image) != FirmwareImageCheck::kOk) return false;
    image_ = std::move(image);
    pos_ = 0;
    // Images are far below the 16-bit block count the bootloader takes; the
    // clamp only keeps a huge file from wrapping the count.
    const size_t blocks = (image_.size() + kBlockSize - 1) / kBlockSize;
    blocks_ = static_cast<int16_t>(std::min<size_t>(blocks, INT16_MAX));
    sent_ = 0;
    last_heard_ms_ = now_ms;
    link_.flags.fw_busy = true;
    status_ = "Calling bootloader...";
    TPacketBuilder& b = link_.builder;
    b.BeginPacket();
    b.PutByte(msg::kBootloaderStart);
    b.PutLong(entry_code);
    b.SendPacket();
    return true;
}

TFirmwareUpdate::Outcome TFirmwareUpdate::OnBootloaderStep(Payload p, int64_t now_ms) {
    if (!busy() || p.empty()) return Outcome::kNone;
    last_heard_ms_ = now_ms;
    TPacketBuilder& b = link_.builder;
    switch (p[0]) {
        case 0:
            b.BeginPacket();
            b.PutByte(msg::kBootloaderParams);
            b.PutWord(static_cast<uint16_t>(blocks_));
            b.PutLong(0);
            b.PutLong(0);
            b.SendPacket();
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
            image_.clear();
            return Outcome::kFinished;
        default:
            return Outcome::kNone;
    }
}

TFirmwareUpdate::Outcome TFirmwareUpdate::OnWrongBootloader() {
    // The board says this even when no update runs; the text is shown either way.
    if (!busy()) {
        status_ = "Wrong bootloader! Stopped";
        return Outcome::kProgress;
    }
    return Stop("Wrong bootloader! Stopped");
}

TFirmwareUpdate::Outcome TFirmwareUpdate::Tick(int64_t now_ms) {
    if (!busy() || now_ms - last_heard_ms_ < kSilenceLimitMs) return Outcome::kNone;
    return Stop("No answer from the bootloader! Stopped");
}

TFirmwareUpdate::Outcome TFirmwareUpdate::Stop(std::string text) {
    link_.flags.fw_busy = false;
    link_.flags.version_ok = false;  // whatever runs now is identified again
    image_.clear();
    status_ = std::move(text);
    return Outcome::kStopped;
}

// Every block is 128 bytes; past the image's end the last byte (the check
// byte) repeats, as the bootloader expects.
void TFirmwareUpdate::SendBlock(uint16_t number) {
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
    const int percent = blocks_ > 0 ? sent_ * 100 / blocks_ : 100;
    return "Updating (" + std::to_string(percent) + "%)";
}

}  // namespace sky::console
