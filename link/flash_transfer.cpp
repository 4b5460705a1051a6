#include "link/flash_transfer.h"

#include <algorithm>
#include <optional>

#include "base/byte_io.h"
#include "base/cp1251.h"
#include "base/file_io.h"
#include "link/message_types.h"

namespace sky {
namespace {

constexpr uint8_t kEmptyArea = 255;
constexpr uint8_t kErased = 0xFF;
constexpr size_t kBlockPayload = 3 + kFlashBlock;  // sub-code, block number, data
// An upload's requests besides its blocks, keyed beyond any block number.
constexpr uint32_t kWriteRequestKey = 0x10000;
constexpr uint32_t kEndMarkerKey = 0x10001;

const char* AreaName(FlashArea area) {
    return area == FlashArea::voice_pack ? "voice pack" : "script";
}

std::optional<FlashArea> AreaOfType(uint8_t type) {
    if (type == msg::kVoiceArea) return FlashArea::voice_pack;
    if (type == msg::kScriptArea) return FlashArea::script;
    return std::nullopt;
}

std::string InfoText(FlashArea area, std::span<const uint8_t> p) {
    if (p.size() >= 2 && p[1] == kEmptyArea) return "----------";
    ByteReader r(p, 1);
    if (area == FlashArea::script) {
        const uint32_t bytes = r.U32BE();
        return r.ok() ? std::to_string(bytes) + "bytes" : std::string();
    }
    const uint8_t major = r.U8();
    const uint8_t minor = r.U8();
    if (!r.ok()) return {};
    const auto name = p.subspan(3);
    const auto end = std::find(name.begin(), name.end(), 0);
    return Cp1251ToUtf8(name.first(static_cast<size_t>(end - name.begin()))) + " v" +
           std::to_string(major) + "." + std::to_string(minor);
}

}  // namespace

uint8_t FlashAreaType(FlashArea area) {
    return area == FlashArea::voice_pack ? msg::kVoiceArea : msg::kScriptArea;
}

size_t FlashAreaBytes(FlashArea area) {
    return area == FlashArea::voice_pack ? kVoiceAreaBytes : kScriptAreaBytes;
}

std::string EmptyAreaText(FlashArea area) {
    return "The board's " + std::string(AreaName(area)) + " area is empty; nothing was written.";
}

void TFlashTransfer::BeginAreaPacket(FlashArea area, uint8_t sub_code) {
    builder_.BeginPacket();
    builder_.PutByte(FlashAreaType(area));
    builder_.PutByte(sub_code);
}

bool TFlashTransfer::StartAreaUpload(FlashArea area, std::vector<uint8_t> bytes) {
    if (bytes.size() > FlashAreaBytes(area)) {
        events_.OnTransferStopped(
            area, "The " + std::string(AreaName(area)) + " holds " + std::to_string(bytes.size()) +
                      " bytes, more than the board's area of " +
                      std::to_string(FlashAreaBytes(area)) + " bytes; nothing was sent.");
        return false;
    }
    Begin(Mode::uploading, area);
    image_ = std::move(bytes);
    size_ = static_cast<int32_t>(image_.size());
    block_count_ = size_ / static_cast<int32_t>(kFlashBlock);
    block_ = 0;
    events_.OnProgressText(area, "Write request...");
    Ask(kWriteRequestKey);
    return true;
}

void TFlashTransfer::StartAreaDownload(FlashArea area, std::string voice_pack_path) {
    Begin(Mode::downloading, area);
    image_.clear();
    header_seen_ = false;
    erased_ = true;
    read_back_ = false;
    own_numbering_ = false;
    voice_pack_path_ = std::move(voice_pack_path);
    Ask(flash::kEndOrHeader);
}

void TFlashTransfer::StartAreaReadBack(FlashArea area) {
    StartAreaDownload(area);
    read_back_ = true;
}

void TFlashTransfer::Abandon() {
    mode_ = Mode::idle;
    image_.clear();
    wait_.Clear();
}

void TFlashTransfer::Begin(Mode mode, FlashArea area) {
    mode_ = mode;
    area_ = area;
    wait_.Clear();
}

void TFlashTransfer::Ask(uint32_t key) {
    other_number_.reset();
    other_tries_ = 0;
    other_last_try_ = 0;
    wait_.Asked(key, clock_());
    Send(key);
}

void TFlashTransfer::Send(uint32_t key) {
    if (mode_ == Mode::downloading) {
        SendBlockRequest(static_cast<uint16_t>(key));
    } else if (key == kWriteRequestKey) {
        BeginAreaPacket(area_, flash::kWriteRequest);
        builder_.PutLong(write_code_);
        builder_.SendPacket();
    } else if (key == kEndMarkerKey) {
        // The board does not acknowledge the end marker; the answer to the
        // information request after it stands for that once it no longer
        // says the area is empty (and the label shows what the board holds).
        BeginAreaPacket(area_, flash::kData);
        builder_.PutWord(flash::kEndOrHeader);
        builder_.SendPacket();
        RequestAreaInfo(area_);
    } else {
        SendUploadBlock(static_cast<int32_t>(key));
    }
}

void TFlashTransfer::Tick() {
    if (mode_ == Mode::idle) return;
    if (wait_.Poll(clock_(), [this](uint32_t key) { Send(key); })) Lost(wait_.lost().back());
}

void TFlashTransfer::RequestAreaInfo(FlashArea area) {
    BeginAreaPacket(area, flash::kInfo);
    builder_.SendPacket();
}

void TFlashTransfer::RestartScript() {
    BeginAreaPacket(FlashArea::script, flash::kRestartScript);
    builder_.PutWord(flash::kEndOrHeader);
    builder_.SendPacket();
}

void TFlashTransfer::SendBlockRequest(uint16_t number) {
    BeginAreaPacket(area_, flash::kRead);
    builder_.PutWord(number);
    builder_.SendPacket();
}

void TFlashTransfer::OnFlashArea(uint8_t type, std::span<const uint8_t> p) {
    const auto area = AreaOfType(type);
    if (!area || p.empty()) return;
    const bool ours = *area == area_;
    switch (p[0]) {
        case flash::kInfoReply: {
            const std::string text = InfoText(*area, p);
            if (!text.empty()) events_.OnInfoText(*area, text);
            // An area still empty after the end marker has not taken the
            // upload: the end marker was lost, and goes again after the wait.
            const bool taken = size_ == 0 || !(p.size() >= 2 && p[1] == kEmptyArea);
            if (mode_ == Mode::uploading && ours && taken && wait_.Answered(kEndMarkerKey)) {
                mode_ = Mode::idle;
                events_.OnProgressText(*area, "OK");
            }
            return;
        }
        case flash::kReadyReply:
            // The board erased the area (again, for a write request sent
            // again) and wants the first block.
            if (mode_ != Mode::uploading || !ours) return;
            wait_.Clear();
            block_ = 0;
            SendNextUploadBlock();
            return;
        case flash::kNextReply:
            if (mode_ != Mode::uploading || !ours) return;
            if (wait_.Waiting(kEndMarkerKey)) {
                Send(kEndMarkerKey);  // a late acknowledgement: the end again
            } else if (wait_.Answered(static_cast<uint32_t>(block_))) {
                ++block_;
                SendNextUploadBlock();
            }
            return;
        case flash::kBlockReply:
            if (mode_ != Mode::downloading || !ours) return;
            if (p.size() >= 3 && (p[1] << 8 | p[2]) == flash::kEndOrHeader) {
                AcceptHeader(p);
            } else {
                AcceptData(p);
            }
            return;
        default:
            return;
    }
}

std::string TFlashTransfer::Percent() const {
    // The voice pack counts against N, the script against N + 1 blocks; an
    // upload shorter than one block has N = 0 and is all of its one block.
    const int32_t whole = area_ == FlashArea::voice_pack ? block_count_ : block_count_ + 1;
    const int32_t percent = whole == 0 ? 100 : block_ * 100 / whole;
    return std::to_string(percent) + "%";
}

// Each acknowledgement releases the next packet: a whole block, the last
// partial block filled with 0xFF, or the end marker.
void TFlashTransfer::SendNextUploadBlock() {
    const int32_t start = block_ * static_cast<int32_t>(kFlashBlock);
    if (block_ < block_count_ || (block_ == block_count_ && start < size_)) {
        Ask(static_cast<uint32_t>(block_));
        events_.OnProgressText(area_, Percent());
    } else {
        Ask(kEndMarkerKey);
    }
}

// A block sent again is the same packet: it carries its number.
void TFlashTransfer::SendUploadBlock(int32_t block) {
    const int32_t start = block * static_cast<int32_t>(kFlashBlock);
    const int32_t end = std::min(size_, start + static_cast<int32_t>(kFlashBlock));
    BeginAreaPacket(area_, flash::kData);
    builder_.PutWord(static_cast<uint16_t>(block));
    builder_.PutBytes(std::span(image_).subspan(start, end - start));
    for (int32_t i = end; i < start + static_cast<int32_t>(kFlashBlock); ++i) {
        builder_.PutByte(kErased);
    }
    builder_.SendPacket();
}

void TFlashTransfer::AcceptHeader(std::span<const uint8_t> p) {
    ByteReader r(p, 3);
    const int16_t count = r.S16BE();
    if (!r.ok()) return;                                     // too short to announce anything
    if (!wait_.Answered(flash::kEndOrHeader)) return;        // a header asked for earlier
    const int32_t blocks = static_cast<int32_t>(count) + 1;  // blocks 0 to N follow
    const auto most = static_cast<int32_t>(FlashAreaBytes(area_) / kFlashBlock);
    if (count < 0 || blocks > most) {
        Stop("The board announced " + std::to_string(blocks) + " blocks; the " + AreaName(area_) +
             " area holds " + std::to_string(most) + ".");
        return;
    }
    image_.clear();
    block_count_ = count;
    block_ = 0;
    zero_seen_ = false;
    header_seen_ = true;
    Ask(0);
}

// A block may be longer than its layout; only its first 128 bytes are data.
void TFlashTransfer::AcceptData(std::span<const uint8_t> p) {
    if (p.size() < kBlockPayload) {
        const size_t data = p.size() > 3 ? p.size() - 3 : 0;
        Stop("The board sent a block of " + std::to_string(data) + " bytes; a block holds " +
             std::to_string(kFlashBlock) + ".");
        return;
    }
    if (!Answers(static_cast<uint16_t>(p[1] << 8 | p[2]))) return;
    const auto data = p.subspan(3, kFlashBlock);
    erased_ =
        erased_ && std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == kErased; });
    if (area_ == FlashArea::voice_pack || read_back_) {
        image_.insert(image_.end(), data.begin(), data.end());
    } else if (!zero_seen_) {
        // The script ends at its first zero byte; later blocks are still
        // read, but add nothing.
        const auto zero = std::find(data.begin(), data.end(), 0);
        image_.insert(image_.end(), data.begin(), zero);
        zero_seen_ = zero != data.end();
    }
    ++block_;
    if (block_ > block_count_) {
        Complete();
    } else {
        events_.OnProgressText(area_, Percent());
        Ask(static_cast<uint32_t>(block_));
    }
}

// A block of another number than the one asked for (the board misread the
// request, or answers an earlier one late) is not taken: the request is
// asked again after its wait. Only when every try of the request for block
// 0 brings the same other number are the numbers the board's own, and not
// compared for the rest of this download; one misread request cannot do it.
bool TFlashTransfer::Answers(uint16_t number) {
    const auto asked = static_cast<uint32_t>(header_seen_ ? block_ : flash::kEndOrHeader);
    if (!wait_.Waiting(asked)) return false;
    if (header_seen_ && (own_numbering_ || number == block_)) return wait_.Answered(asked);
    const int tries = wait_.Tries(asked);
    if (other_number_ != number) {
        other_number_ = number;
        other_tries_ = 0;
    }
    if (tries > other_last_try_) {
        ++other_tries_;
        other_last_try_ = tries;
    }
    if (!header_seen_ || block_ != 0 || other_tries_ < wait_.rules().tries) return false;
    own_numbering_ = true;
    events_.OnNote(area_, "The board answered the request for block 0 " +
                              std::to_string(other_tries_) + " times with block " +
                              std::to_string(number) +
                              ": it numbers its blocks its own way, so this download takes them "
                              "in the order they come without comparing their numbers.");
    return wait_.Answered(asked);
}

void TFlashTransfer::Complete() {
    mode_ = Mode::idle;
    std::vector<uint8_t> image;
    image.swap(image_);
    if (read_back_) {
        events_.OnAreaImage(area_, image);
        return;
    }
    if (erased_) {
        events_.OnAreaEmpty(area_);
        return;
    }
    if (area_ == FlashArea::voice_pack && voice_pack_path_.empty()) {
        events_.OnProgressText(area_, "OK");
        events_.OnAreaImage(area_, image);
        return;
    }
    if (area_ == FlashArea::voice_pack) {
        std::string error;
        if (!WriteFileAtomically(voice_pack_path_, image, &error)) {
            events_.OnTransferStopped(area_, "The voice pack could not be saved: " + error);
            return;
        }
        events_.OnProgressText(area_, "OK");
        return;
    }
    events_.OnProgressText(area_, "OK");
    const uint8_t flags = image.empty() ? 0 : image[0];
    events_.OnScriptRead(flags, image.empty() ? std::span<const uint8_t>()
                                              : std::span<const uint8_t>(image).subspan(1));
}

// What was lost, after its last try.
void TFlashTransfer::Lost(uint32_t key) {
    const std::string tries = std::to_string(wait_.rules().tries);
    if (mode_ == Mode::downloading) {
        std::string what = key == flash::kEndOrHeader
                               ? std::string("The board did not answer the read request")
                               : "The board did not send block " + std::to_string(key);
        what += " (asked " + tries + " times";
        if (other_number_) what += "; it answered with block " + std::to_string(*other_number_);
        Stop(what + ").");
        return;
    }
    std::string what = key == kWriteRequestKey ? std::string("the write request")
                       : key == kEndMarkerKey  ? std::string("the end marker")
                                               : "block " + std::to_string(key);
    Stop("The board did not acknowledge " + what + " (sent " + tries + " times).");
}

void TFlashTransfer::Stop(const std::string& what) {
    const bool download = mode_ == Mode::downloading;
    mode_ = Mode::idle;
    image_.clear();
    wait_.Clear();
    const std::string area = AreaName(area_);
    events_.OnTransferStopped(
        area_, what + (download ? " The " + area + " download stopped and nothing was written."
                                : " The " + area + " upload stopped; the board's " + area +
                                      " area may now be empty: upload the file again."));
}

}  // namespace sky
