#include "boardsim/bootloader.h"

#include <algorithm>

#include "base/board_codes.h"
#include "link/message_types.h"

namespace sky::sim {
namespace {

constexpr size_t kBlock = 128;
constexpr uint8_t kWantParameters = 0, kWantFirstBlock = 1, kWantNextBlock = 2;
constexpr uint16_t kEndOfImage = 0xFFFF;

}  // namespace

void Bootloader::Enter(std::span<const uint8_t> p, BoardSender& out) {
    ByteReader r(p);
    if (r.U32BE() != kDefaultBootloaderEntryCode || !r.ok()) {
        out.Send(msg::kWrongBootloader, std::span<const uint8_t>());
        return;
    }
    active_ = true;
    block_count_ = 0;
    image_.clear();
    out.Send(msg::kBootloaderStep, {kWantParameters});
}

Bootloader::Outcome Bootloader::Handle(uint8_t type, std::span<const uint8_t> p, BoardSender& out) {
    // A station that gave up half-way starts again with a new entry request.
    if (type == msg::kBootloaderStart) {
        Enter(p, out);
        return Outcome::kNone;
    }
    ByteReader r(p);
    if (type == msg::kBootloaderParams) {
        block_count_ = r.U16BE();
        if (!r.ok()) return Outcome::kNone;
        image_.assign(static_cast<size_t>(block_count_) * kBlock, 0xFF);  // chip erase
        out.Send(msg::kBootloaderStep, {kWantFirstBlock});
        return Outcome::kNone;
    }
    if (type != msg::kBootloaderBlock) return Outcome::kNone;
    const uint16_t number = r.U16BE();
    if (!r.ok()) return Outcome::kNone;
    if (number == kEndOfImage) {
        active_ = false;
        return CheckedImageSize(image_) != 0 ? Outcome::kFlashed : Outcome::kRejected;
    }
    if (number >= block_count_ || !r.Has(kBlock)) return Outcome::kNone;
    std::copy_n(p.begin() + 2, kBlock, image_.begin() + static_cast<size_t>(number) * kBlock);
    out.Send(msg::kBootloaderStep, {kWantNextBlock});
    return Outcome::kNone;
}

size_t Bootloader::CheckedImageSize(std::span<const uint8_t> blocks) {
    if (blocks.size() < 2) return 0;
    const uint8_t last = blocks.back();
    size_t run_start = blocks.size() - 1;
    while (run_start > 0 && blocks[run_start - 1] == last) --run_start;
    // x is 0xAA XOR every byte so far; an image of s bytes is good when the
    // XOR over all its bytes, check byte included, leaves x at 0.
    uint8_t x = 0xAA;
    for (size_t i = 0; i < blocks.size(); ++i) {
        x ^= blocks[i];
        if (i >= run_start && i >= 1 && x == 0) return i + 1;
    }
    return 0;
}

}  // namespace sky::sim
