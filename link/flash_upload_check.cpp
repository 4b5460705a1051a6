/*
 * Turns the end of a flash upload into a verdict by reading the area back and comparing it byte by
 * byte. The phase decides what a transfer event means: idle passes it on, uploading waits for
 * "OK", and checking waits for the image. The transfer must be attached before the first board
 * message or tick, because both go straight to it. The copy of the sent bytes is shared by the
 * comparison and by the second upload.
 */
#include "link/flash_upload_check.h"

namespace sky {
namespace {

constexpr uint8_t kErased = 0xFF;
// Compared with the transfer's progress text to recognise the start of an upload, so the two must
// stay identical.
const char* const kWriteRequestText = "Write request...";

const char* AreaName(FlashArea area) {
    return area == FlashArea::voice_pack ? "voice pack" : "script";
}

}  // namespace

int64_t TFlashUploadCheck::FirstDifference(std::span<const uint8_t> sent,
                                           std::span<const uint8_t> board) {
    for (size_t i = 0; i < board.size(); ++i) {
        // With 130 bytes sent and 256 read back, bytes 130 to 255 must be 0xFF.
        const uint8_t expected = i < sent.size() ? sent[i] : kErased;
        if (board[i] != expected) return static_cast<int64_t>(i);
    }
    // A short image that matches so far differs at its end: 128 bytes read back of 130 sent gives
    // 128.
    if (board.size() < sent.size()) return static_cast<int64_t>(board.size());
    return -1;
}

void TFlashUploadCheck::OnFlashArea(uint8_t type, std::span<const uint8_t> p) {
    transfer_->OnFlashArea(type, p);
}

void TFlashUploadCheck::Tick() { transfer_->Tick(); }

void TFlashUploadCheck::Fail(FlashArea area, Outcome outcome, const std::string& message) {
    phase_ = Phase::idle;
    outcome_ = outcome;
    sent_.clear();
    events_.OnProgressText(area, "Failed");
    events_.OnTransferStopped(area, message);
}

void TFlashUploadCheck::OnInfoText(FlashArea area, const std::string& text) {
    events_.OnInfoText(area, text);
}

void TFlashUploadCheck::OnProgressText(FlashArea area, const std::string& text) {
    if (text == kWriteRequestText) {
        // An upload starts: what the board must hold afterwards.
        const auto image = transfer_->upload_image();
        sent_.assign(image.begin(), image.end());
        // A repeat counts 1 up to 2; any other upload starts again at 1.
        uploads_ = again_ ? uploads_ + 1 : 1;
        again_ = false;
        phase_ = Phase::uploading;
        outcome_ = Outcome::none;
        events_.OnProgressText(area, text);
        return;
    }
    if (phase_ == Phase::uploading && text == "OK") {
        if (!verify_) {
            phase_ = Phase::idle;
            outcome_ = Outcome::ok;
            events_.OnProgressText(area, text);
            return;
        }
        // The end marker is out: read the area back before saying anything.
        phase_ = Phase::checking;
        events_.OnProgressText(area, "Check...");
        // The phase is already checking, so texts and stops raised by the read-back are taken as
        // the check's.
        transfer_->StartAreaReadBack(area);
        return;
    }
    // An "OK" here shows as "Check OK" and does not end the check; the image or a stop does.
    if (phase_ == Phase::checking) {
        events_.OnProgressText(area, "Check " + text);
        return;
    }
    events_.OnProgressText(area, text);
}

void TFlashUploadCheck::OnScriptRead(uint8_t flags, std::span<const uint8_t> text) {
    events_.OnScriptRead(flags, text);
}

void TFlashUploadCheck::OnTransferStopped(FlashArea area, const std::string& message) {
    if (phase_ == Phase::checking) {
        Fail(area, Outcome::no_answer,
             "The " + std::string(AreaName(area)) + " was sent, but reading it back failed: " +
                 message + " Whether the board holds it is not known: upload the file again.");
        return;
    }
    if (phase_ == Phase::uploading) {
        Fail(area, Outcome::no_answer, message);
        return;
    }
    events_.OnTransferStopped(area, message);
}

void TFlashUploadCheck::OnAreaEmpty(FlashArea area) { events_.OnAreaEmpty(area); }

void TFlashUploadCheck::OnNote(FlashArea area, const std::string& text) {
    events_.OnNote(area, text);
}

void TFlashUploadCheck::OnAreaImage(FlashArea area, std::span<const uint8_t> image) {
    if (phase_ != Phase::checking) {
        events_.OnAreaImage(area, image);
        return;
    }
    const int64_t at = FirstDifference(sent_, image);
    if (at >= 0 && uploads_ < kUploads) {
        // Once more: a block may have been taken wrong, or the end marker lost.
        again_ = true;
        // The transfer gets a copy, since sent_ is refilled only when the write request text
        // arrives, which is also where again_ is consumed.
        std::vector<uint8_t> bytes = sent_;
        transfer_->StartAreaUpload(area, std::move(bytes));
        return;
    }
    if (at >= 0) {
        Fail(area, Outcome::differs,
             "The board holds different data from byte " + std::to_string(at) + " (uploaded " +
                 std::to_string(uploads_) + " times)");
        return;
    }
    phase_ = Phase::idle;
    outcome_ = Outcome::ok;
    sent_.clear();
    events_.OnProgressText(area, "OK");
}

}  // namespace sky
