#pragma once
// What makes a flash upload report "OK" only when the board holds it. It sits
// between the station and its TFlashTransfer: the transfer's events pass
// through it, and so do the board's flash messages and the 100 ms tick.
// After an upload's end the area is read back with the ordinary download and
// compared with what was sent; an upload that reads back different is sent
// once more. Checking can be switched off (very large voice packs on slow
// links).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "link/flash_transfer.h"

namespace sky {

class TFlashUploadCheck : public FlashTransferEvents {
public:
    // Uploads of one file before a read-back that differs is reported.
    static constexpr int kUploads = 2;

    // The texts go on to events; the transfer must be attached before use.
    explicit TFlashUploadCheck(FlashTransferEvents& events) : events_(events) {}
    void Attach(TFlashTransfer& transfer) { transfer_ = &transfer; }

    void SetVerify(bool verify) { verify_ = verify; }
    bool verify() const { return verify_; }
    // An upload or its read-back is running.
    bool busy() const { return phase_ != Phase::idle; }

    // How the last upload ended.
    enum class Outcome {
        none,       // none ended yet, or it ended without reaching the board's answers
        ok,         // read back equal, or sent without a check when checking is off
        differs,    // the board holds different data
        no_answer,  // the board stopped answering the upload or its read-back
    };
    Outcome outcome() const { return outcome_; }

    // The board's messages of type 57 and 58, on to the transfer.
    void OnFlashArea(uint8_t type, std::span<const uint8_t> p);
    // The 100 ms tick, on to the transfer.
    void Tick();

    // The first byte where the board's area differs from the upload; bytes
    // after the upload must be the 0xFF that fill its last block. -1 when
    // equal.
    static int64_t FirstDifference(std::span<const uint8_t> sent, std::span<const uint8_t> board);

    // FlashTransferEvents
    void OnInfoText(FlashArea area, const std::string& text) override;
    void OnProgressText(FlashArea area, const std::string& text) override;
    void OnScriptRead(uint8_t flags, std::span<const uint8_t> text) override;
    void OnTransferStopped(FlashArea area, const std::string& message) override;
    void OnAreaImage(FlashArea area, std::span<const uint8_t> image) override;
    void OnAreaEmpty(FlashArea area) override;
    void OnNote(FlashArea area, const std::string& text) override;

private:
    enum class Phase { idle, uploading, checking };

    void Fail(FlashArea area, Outcome outcome, const std::string& message);

    FlashTransferEvents& events_;
    TFlashTransfer* transfer_ = nullptr;
    bool verify_ = true;
    Phase phase_ = Phase::idle;
    Outcome outcome_ = Outcome::none;
    std::vector<uint8_t> sent_;
    int uploads_ = 0;     // of the file in sent_
    bool again_ = false;  // the next upload is the same file once more
};

}  // namespace sky
