#pragma once
// The bootloader conversation of a firmware update, without a window: the
// image check, the entry request, the erase parameters, one 128-byte block
// per bootloader request, the end marker, and the texts of the status label.
// A refused entry code or a bootloader that stops answering ends the update,
// so the station can go back to normal work and the user can try again.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "link/link.h"

namespace sky::console {

enum class FirmwareImageCheck { kOk, kTooShort, kTooLarge, kCorrupted };

// The last byte of an image is the XOR of all the others, starting from 0xAA.
// An image needs at least one data byte besides the check byte, and no more
// blocks than the bootloader can count (TFirmwareUpdate::kMaxImageBytes).
FirmwareImageCheck CheckFirmwareImage(std::span<const uint8_t> image);

// What is wrong with an image, as the status label says it: empty when it
// is fine, "FW image too large!", or "Corrupted file!" followed by the check
// that failed.
std::string FirmwareImageProblem(std::span<const uint8_t> image);

// The image's address on a firmware server ("https://host/path", with or
// without a closing slash).
std::string FirmwareImageUrl(std::string server, const std::string& file_name);
// Empty when `server` can serve firmware (an http:// or https:// address
// with a host), else why not.
std::string FirmwareServerProblem(const std::string& server);

// The status text while the image downloads: the kilobytes received, and of
// how many when the server announced the length (expected < 0: unknown).
std::string DownloadProgressText(int64_t received, int64_t expected);

// The configuration snapshot taken before the bootloader is called, seen
// from the update: started with the update, stepped until it is taken or
// cannot be, and told how the update ended.
struct PreUpdateSnapshot {
    enum class Progress { kReading, kTaken, kFailed };
    std::function<void(int64_t now_ms)> start;
    std::function<Progress(int64_t now_ms)> step;
    std::function<void(bool flashed)> ended;
};

inline constexpr const char* kNoSnapshotQuestion =
    "No snapshot of this board's configuration could be taken. Update anyway?";

class TFirmwareUpdate {
public:
    static constexpr size_t kBlockSize = 128;
    static constexpr uint16_t kEndMarker = 0xFFFF;
    // The bootloader takes the block count as a signed 16-bit word.
    static constexpr int16_t kMaxBlocks = INT16_MAX;
    static constexpr size_t kMaxImageBytes = kMaxBlocks * kBlockSize;  // 4,194,176
    // Silence from the bootloader after which the update is given up.
    static constexpr int64_t kSilenceLimitMs = 10'000;
    // The chip erase has a limit of its own: a large flash takes long to
    // erase, and a board left erased in its bootloader needs the station.
    static constexpr int64_t kEraseLimitMs = 120'000;

    // What the window does after a message or a tick.
    enum class Outcome {
        kNone,      // nothing changed for the window
        kProgress,  // a new status text
        kFinished,  // "FW updated": the board restarts with the new image
        kStopped,   // given up: the board refused the entry code or fell silent
        // No snapshot could be taken: the window asks kNoSnapshotQuestion
        // and answers with Proceed.
        kAskWithoutSnapshot,
    };

    explicit TFirmwareUpdate(TLink& link) : link_(link) {}

    // With a snapshot, Begin reads the configuration first and the
    // bootloader is called only once it is stored (or the user agreed to
    // update without it).
    void SetSnapshot(PreUpdateSnapshot snapshot) { snapshot_ = std::move(snapshot); }

    bool busy() const { return link_.flags.fw_busy; }
    const std::string& status() const { return status_; }
    int16_t blocks() const { return blocks_; }
    int16_t sent() const { return sent_; }

    // Starts the update: sets fw_busy, takes the snapshot when there is one,
    // and asks the running firmware for its bootloader. Refused (false) while
    // busy or for an image that fails CheckFirmwareImage.
    bool Begin(std::vector<uint8_t> image, uint32_t entry_code, int64_t now_ms);
    // The answer to kAskWithoutSnapshot: update anyway, or stop here.
    Outcome Proceed(bool update_anyway, int64_t now_ms);
    // A bootloader request (type 125); acted on only while busy.
    Outcome OnBootloaderStep(Payload p, int64_t now_ms);
    // Type 60: the bootloader does not accept this station.
    Outcome OnWrongBootloader();
    // The window's watchdog: steps the snapshot; gives up once the
    // bootloader has been silent for kSilenceLimitMs, or kEraseLimitMs while
    // it erases; the erase's seconds go into the status text meanwhile.
    Outcome Tick(int64_t now_ms);

private:
    enum class Phase { kSnapshot, kAsking, kBootloader };

    void CallBootloader(int64_t now_ms);
    void Ended(bool flashed);
    void SendBlock(uint16_t number);
    std::string ProgressText() const;
    Outcome Stop(std::string text);

    TLink& link_;
    PreUpdateSnapshot snapshot_;
    Phase phase_ = Phase::kBootloader;
    uint32_t entry_code_ = 0;
    std::vector<uint8_t> image_;
    int16_t blocks_ = 0;
    int16_t sent_ = 0;
    size_t pos_ = 0;
    int64_t last_heard_ms_ = 0;
    bool erasing_ = false;  // the erase parameters went out; no answer yet
    int64_t erase_seconds_ = 0;
    std::string status_;
};

}  // namespace sky::console
