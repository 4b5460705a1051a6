#pragma once
// The bootloader conversation of a firmware update, without a window: the
// image check, the entry request, the erase parameters, one 128-byte block
// per bootloader request, the end marker, and the texts of the status label.
// A refused entry code or a bootloader that stops answering ends the update,
// so the station can go back to normal work and the user can try again.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "link/link.h"

namespace sky::console {

enum class FirmwareImageCheck { kOk, kTooShort, kCorrupted };

// The last byte of an image is the XOR of all the others, starting from 0xAA.
// An image needs at least one data byte besides the check byte.
FirmwareImageCheck CheckFirmwareImage(std::span<const uint8_t> image);

class TFirmwareUpdate {
public:
    static constexpr size_t kBlockSize = 128;
    static constexpr uint16_t kEndMarker = 0xFFFF;
    // Silence from the bootloader after which the update is given up.
    static constexpr int64_t kSilenceLimitMs = 10'000;

    // What the window does after a message or a tick.
    enum class Outcome {
        kNone,      // nothing changed for the window
        kProgress,  // a new status text
        kFinished,  // "FW updated": the board restarts with the new image
        kStopped,   // given up: the board refused the entry code or fell silent
    };

    explicit TFirmwareUpdate(TLink& link) : link_(link) {}

    bool busy() const { return link_.flags.fw_busy; }
    const std::string& status() const { return status_; }
    int16_t blocks() const { return blocks_; }
    int16_t sent() const { return sent_; }

    // Starts the update: sets fw_busy and asks the running firmware for its
    // bootloader. Refused (false) while busy or for an image that fails
    // CheckFirmwareImage.
    bool Begin(std::vector<uint8_t> image, uint32_t entry_code, int64_t now_ms);
    // A bootloader request (type 125); acted on only while busy.
    Outcome OnBootloaderStep(Payload p, int64_t now_ms);
    // Type 60: the bootloader does not accept this station.
    Outcome OnWrongBootloader();
    // The window's watchdog: gives up once the bootloader has been silent
    // for kSilenceLimitMs.
    Outcome Tick(int64_t now_ms);

private:
    void SendBlock(uint16_t number);
    std::string ProgressText() const;
    Outcome Stop(std::string text);

    TLink& link_;
    std::vector<uint8_t> image_;
    int16_t blocks_ = 0;
    int16_t sent_ = 0;
    size_t pos_ = 0;
    int64_t last_heard_ms_ = 0;
    std::string status_;
};

}  // namespace sky::console
