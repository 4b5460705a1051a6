#include "boardsim/flash_areas.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "base/board_codes.h"
#include "base/file_io.h"
#include "link/message_types.h"

namespace sky::sim {
namespace {

constexpr uint8_t kErased = 0xFF;

}  // namespace

FlashArea::FlashArea(uint8_t type, size_t capacity, std::string path)
    : type_(type), capacity_(capacity), path_(std::move(path)) {}

const char* FlashArea::Name() const { return type_ == msg::kVoiceArea ? "voice pack" : "script"; }

void FlashArea::Load() {
    if (path_.empty() || !std::filesystem::exists(path_)) return;
    std::string error;
    // A file larger than the area is refused before it is read.
    auto bytes = ReadRegularFile(path_, capacity_, &error);
    if (!bytes)
        throw std::runtime_error("cannot load the " + std::string(Name()) + " image: " + error);
    image_ = std::move(*bytes);
}

void FlashArea::Save(std::vector<std::string>& notes) const {
    if (path_.empty()) return;
    // Written beside the old file and renamed over it, so a failed write
    // never leaves half an image behind.
    std::string error;
    if (!WriteFileAtomically(path_, image_, &error))
        notes.push_back("cannot save the " + std::string(Name()) + " image: " + error);
}

void FlashArea::Handle(std::span<const uint8_t> p, BoardSender& out,
                       std::vector<std::string>& notes) {
    if (p.empty()) return;
    ByteReader r(p, 1);
    switch (p[0]) {
        case flash::kInfo:
            ReportInfo(out);
            return;
        case flash::kWriteRequest:
            if (r.U32BE() != kDefaultFlashWriteCode || !r.ok()) {
                out.SendText("Flash write refused: wrong authorisation code\r\n");
                return;
            }
            // The area is erased; the new image counts only once its end
            // marker arrives.
            image_.clear();
            incoming_.clear();
            receiving_ = true;
            out.Send(type_, {flash::kReadyReply});
            return;
        case flash::kData: {
            const uint16_t number = r.U16BE();
            if (!r.ok() || !receiving_) return;
            if (number == flash::kEndOrHeader) {
                receiving_ = false;
                image_.swap(incoming_);
                incoming_.clear();
                Save(notes);
                return;  // the end marker is not acknowledged
            }
            const size_t end = (static_cast<size_t>(number) + 1) * kBlock;
            if (!r.Has(kBlock)) return;  // a short block is not acknowledged
            if (end > capacity_) {
                receiving_ = false;
                out.SendText("Flash write stopped: the area is full\r\n");
                return;
            }
            if (incoming_.size() < end) incoming_.resize(end, kErased);
            std::copy_n(p.begin() + 3, kBlock, incoming_.begin() + (end - kBlock));
            out.Send(type_, {flash::kNextReply});
            return;
        }
        case flash::kRead: {
            const uint16_t number = r.U16BE();
            if (!r.ok()) return;
            if (number == flash::kEndOrHeader) {
                // The station reads blocks 0 to N after a header announcing N.
                const size_t blocks = std::max<size_t>(1, (image_.size() + kBlock - 1) / kBlock);
                PayloadBuffer b;
                b.w().U8(flash::kBlockReply);
                b.w().U16BE(flash::kEndOrHeader);
                b.w().U16BE(static_cast<uint16_t>(blocks - 1));
                out.Send(type_, b);
            } else {
                SendBlock(static_cast<int16_t>(number), out);
            }
            return;
        }
        default:
            return;
    }
}

void FlashArea::SendBlock(int16_t number, BoardSender& out) const {
    PayloadBuffer b;
    b.w().U8(flash::kBlockReply);
    b.w().U16BE(static_cast<uint16_t>(number));
    const size_t start = static_cast<uint16_t>(number) * kBlock;
    for (size_t i = start; i < start + kBlock; ++i) {
        b.w().U8(i < image_.size() ? image_[i] : kErased);
    }
    out.Send(type_, b);
}

void FlashArea::ReportInfo(BoardSender& out) const {
    PayloadBuffer b;
    b.w().U8(flash::kInfoReply);
    if (image_.empty()) {
        b.w().U8(0xFF);
    } else if (type_ == msg::kVoiceArea) {
        // Format byte as the major number, filled slots as the minor one, then
        // the project name of the image header.
        constexpr size_t kNameAt = 2, kNameMax = 16, kTableAt = 20, kSlots = 65;
        uint8_t filled = 0;
        for (size_t k = 0; k < kSlots && kTableAt + 8 * k + 8 <= image_.size(); ++k) {
            ByteReader size(image_, kTableAt + 8 * k + 4);
            if (size.U32LE() != 0) ++filled;
        }
        b.w().U8(image_[0]);
        b.w().U8(filled);
        for (size_t i = kNameAt; i < kNameAt + kNameMax && i < image_.size() && image_[i] != 0;
             ++i) {
            b.w().U8(image_[i]);
        }
        b.w().U8(0);
    } else {
        // The script's size: flags byte, text, and its two closing zero bytes.
        auto zero = std::find(image_.begin() + 1, image_.end(), 0);
        const size_t used =
            zero == image_.end()
                ? image_.size()
                : std::min(image_.size(), static_cast<size_t>(zero - image_.begin()) + 2);
        b.w().U32BE(static_cast<uint32_t>(used));
    }
    out.Send(type_, b);
}

}  // namespace sky::sim
