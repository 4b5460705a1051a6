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
    mode_ = Mode::uploading;
    area_ = area;
    image_ = std::move(bytes);
    size_ = static_cast<int32_t>(image_.size());
    block_count_ = size_ / static_cast<int32_t>(kFlashBlock);
    block_ = 0;
    info_requested_ = false;
    events_.OnProgressText(area, "Write request...");
    BeginAreaPacket(area, flash::kWriteRequest);
    builder_.PutLong(write_code_);
    builder_.SendPacket();
    return true;
}

void TFlashTransfer::StartAreaDownload(FlashArea area, std::string voice_pack_path) {
    mode_ = Mode::downloading;
    area_ = area;
    image_.clear();
    header_seen_ = false;
    read_back_ = false;
    silent_ticks_ = 0;
    voice_pack_path_ = std::move(voice_pack_path);
    SendBlockRequest(flash::kEndOrHeader);
}

void TFlashTransfer::StartAreaReadBack(FlashArea area) {
    StartAreaDownload(area);
    read_back_ = true;
}

void TFlashTransfer::Abandon() {
    mode_ = Mode::idle;
    image_.clear();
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
            return;
        }
        case flash::kReadyReply:
            if (mode_ != Mode::uploading || !ours) return;
            block_ = 0;
            SendNextUploadBlock();
            return;
        case flash::kNextReply:
            if (mode_ == Mode::uploading && ours) SendNextUploadBlock();
            return;
        case flash::kBlockReply:
            if (mode_ != Mode::downloading || !ours) return;
            silent_ticks_ = 0;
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
// partial block filled with 0xFF, or the end marker (again, for a late one).
void TFlashTransfer::SendNextUploadBlock() {
    const int32_t start = block_ * static_cast<int32_t>(kFlashBlock);
    const bool ended = !(block_ < block_count_ || (block_ == block_count_ && start < size_));
    std::string text;
    BeginAreaPacket(area_, flash::kData);
    if (!ended) {
        builder_.PutWord(static_cast<uint16_t>(block_));
        const int32_t end = std::min(size_, start + static_cast<int32_t>(kFlashBlock));
        builder_.PutBytes(std::span(image_).subspan(start, end - start));
        for (int32_t i = end; i < start + static_cast<int32_t>(kFlashBlock); ++i) {
            builder_.PutByte(kErased);
        }
        text = Percent();
        ++block_;
    } else {
        builder_.PutWord(flash::kEndOrHeader);
        text = "OK";
    }
    builder_.SendPacket();
    events_.OnProgressText(area_, text);
    if (ended && !info_requested_) {
        // The board holds the new image now; its information label should say so.
        info_requested_ = true;
        RequestAreaInfo(area_);
    }
}

void TFlashTransfer::AcceptHeader(std::span<const uint8_t> p) {
    ByteReader r(p, 3);
    const int16_t count = r.S16BE();
    if (!r.ok()) return;                                     // too short to announce anything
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
    SendBlockRequest(0);
}

// The block number is not compared with the one asked for: boards number
// their blocks in their own ways. A block may be longer than its layout; only
// its first 128 bytes are data.
void TFlashTransfer::AcceptData(std::span<const uint8_t> p) {
    if (p.size() < kBlockPayload) {
        const size_t data = p.size() > 3 ? p.size() - 3 : 0;
        Stop("The board sent a block of " + std::to_string(data) + " bytes; a block holds " +
             std::to_string(kFlashBlock) + ".");
        return;
    }
    if (!header_seen_) {
        Stop("The board sent block " + std::to_string(p[1] << 8 | p[2]) +
             " where its header was expected.");
        return;
    }
    const auto data = p.subspan(3, kFlashBlock);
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
        SendBlockRequest(static_cast<uint16_t>(block_));
    }
}

void TFlashTransfer::Complete() {
    mode_ = Mode::idle;
    std::vector<uint8_t> image;
    image.swap(image_);
    if (read_back_) {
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

void TFlashTransfer::Stop(const std::string& what) {
    mode_ = Mode::idle;
    image_.clear();
    events_.OnTransferStopped(
        area_, what + " The " + AreaName(area_) + " download stopped and nothing was written.");
}

void TFlashTransfer::TenthTick() {
    if (mode_ != Mode::downloading) return;
    if (++silent_ticks_ >= kSilentTicks) Stop("The board has not answered for 5 s.");
}

}  // namespace sky
