/*
 * Converts the ATOL block between the 12 raw bytes exchanged with the board, the TAtolConfig
 * struct and the TAtolView of texts and item indexes behind the tab's controls. Received bytes
 * pass through DecodeAtol and AtolView; a write passes through AtolFromView and EncodeAtol.
 * Encoder and decoder must walk the fields in the same order, because nothing in the bytes names
 * them. The functions keep no state, so the caller supplies the last received block.
 */
#include "config/atol_config.h"

#include <algorithm>

#include "base/byte_io.h"
#include "base/decimal_text.h"

namespace sky::console {
namespace {

struct Range {
    int32_t min;
    int32_t max;
};

// Indexed by TAtolView::Edit, so the rows follow the enum. The limits also keep the narrowing
// casts in AtolFromView lossless: 200 fits a byte, and a course of 358 is halved to 179.
constexpr Range kRanges[TAtolView::kEditCount] = {{30, 2000}, {5, 200}, {30, 2000}, {5, 200},
                                                  {0, 358},   {0, 100}, {0, 100}};

}  // namespace

TAtolBytes EncodeAtol(const TAtolConfig& block) {
    TAtolBytes out{};
    ByteWriter w(out);
    w.U8(block.flags);
    w.U8(block.course_half);
    w.U16LE(block.d_ldg);
    w.U8(block.h_app);
    w.U8(block.reserved5);
    w.U16LE(block.d_arv);
    w.U8(block.h_arv);
    w.U8(block.flaps_takeoff);
    w.U8(block.flaps_landing);
    w.U8(block.reserved11);
    return out;
}

std::optional<TAtolConfig> DecodeAtol(std::span<const uint8_t> bytes) {
    if (bytes.size() < atol::kSize) return std::nullopt;
    ByteReader r(bytes);
    TAtolConfig block;
    block.flags = r.U8();
    block.course_half = r.U8();
    block.d_ldg = r.U16LE();
    block.h_app = r.U8();
    block.reserved5 = r.U8();
    block.d_arv = r.U16LE();
    block.h_arv = r.U8();
    block.flaps_takeoff = r.U8();
    block.flaps_landing = r.U8();
    block.reserved11 = r.U8();
    return block;
}

// The first edit that does not parse ends the conversion, giving its index and no block. A number
// out of range is no error: 10 for D ldg becomes 30.
TAtolResult AtolFromView(const TAtolView& view, const TAtolConfig& kept) {
    std::array<int32_t, TAtolView::kEditCount> v{};
    for (int e = 0; e < TAtolView::kEditCount; ++e) {
        const auto number = ParseWholeNumber(view.edits[e]);
        if (!number) return {std::nullopt, e};
        v[e] = std::clamp(*number, kRanges[e].min, kRanges[e].max);
    }
    // Copying kept carries reserved5 and reserved11 over; the other fields are replaced below.
    TAtolConfig block = kept;
    // Home on the right with manual landing gives 8 | 4 = 12. An index of -1 fails the == 1 test
    // and leaves its bit clear.
    block.flags = static_cast<uint8_t>((view.home_right ? atol::kHomeRight : 0) |
                                       (view.direction == 1 ? atol::kReverseTakeOff : 0) |
                                       (view.course_mode == 1 ? atol::kManualCourse : 0) |
                                       (view.landing_mode == 1 ? atol::kManualLanding : 0));
    block.d_ldg = static_cast<uint16_t>(v[TAtolView::kDLdg]);
    block.h_app = static_cast<uint8_t>(v[TAtolView::kHApp]);
    block.d_arv = static_cast<uint16_t>(v[TAtolView::kDArv]);
    block.h_arv = static_cast<uint8_t>(v[TAtolView::kHArv]);
    // An odd course rounds down: 271 is stored as 135 and shown again as 270.
    block.course_half = static_cast<uint8_t>(v[TAtolView::kCourse] / 2);
    block.flaps_takeoff = static_cast<uint8_t>(v[TAtolView::kFlapsTakeOff]);
    block.flaps_landing = static_cast<uint8_t>(v[TAtolView::kFlapsLanding]);
    return {block, -1};
}

TAtolView AtolView(const TAtolConfig& block) {
    TAtolView view;
    view.home_right = (block.flags & atol::kHomeRight) != 0;
    view.direction = (block.flags & atol::kReverseTakeOff) != 0 ? 1 : 0;
    view.course_mode = (block.flags & atol::kManualCourse) != 0 ? 1 : 0;
    view.landing_mode = (block.flags & atol::kManualLanding) != 0 ? 1 : 0;
    view.edits[TAtolView::kDLdg] = std::to_string(block.d_ldg);
    view.edits[TAtolView::kHApp] = std::to_string(block.h_app);
    view.edits[TAtolView::kDArv] = std::to_string(block.d_arv);
    view.edits[TAtolView::kHArv] = std::to_string(block.h_arv);
    view.edits[TAtolView::kCourse] = std::to_string(block.course_half * 2);
    view.edits[TAtolView::kFlapsTakeOff] = std::to_string(block.flaps_takeoff);
    view.edits[TAtolView::kFlapsLanding] = std::to_string(block.flaps_landing);
    return view;
}

// The configuration file's parser compares field lines with such a list by name, order and text,
// so renaming or reordering entries makes files saved earlier fail to load.
std::vector<FieldText> DescribeAtol(std::span<const uint8_t> raw) {
    const auto block = DecodeAtol(raw);
    if (!block) return {};
    return {
        {"flags", std::to_string(block->flags)},
        {"takeoff_course", std::to_string(block->course_half * 2)},
        {"d_ldg", std::to_string(block->d_ldg)},
        {"h_app", std::to_string(block->h_app)},
        {"reserved5", std::to_string(block->reserved5)},
        {"d_arv", std::to_string(block->d_arv)},
        {"h_arv", std::to_string(block->h_arv)},
        {"flaps_takeoff", std::to_string(block->flaps_takeoff)},
        {"flaps_landing", std::to_string(block->flaps_landing)},
        {"reserved11", std::to_string(block->reserved11)},
    };
}

}  // namespace sky::console
