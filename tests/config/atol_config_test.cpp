// The take-off and landing block: its 12-byte image, the clamps of a write
// and the reserved bytes the board owns.
#include "config/atol_config.h"

#include <gtest/gtest.h>

#include <vector>

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Image(const TAtolConfig& block) {
    const TAtolBytes bytes = EncodeAtol(block);
    return Bytes(bytes.begin(), bytes.end());
}

// The tab's defaults.
TAtolView Defaults() {
    // The edits are in the tab's order, not the block's: the course is the fifth edit here but
    // byte 1 of the image. The TAtolView::Edit values index this order.
    TAtolView view;
    view.edits = {"200", "20", "500", "50", "270", "0", "0"};
    return view;
}

// The two distances take two bytes each, low byte first: 0xC8, 0x01 is 0x01C8 = 456. The reserved
// bytes get nonzero values, so losing one breaks the round trip at the end.
TEST(Atol, ImageFieldsAtTheirOffsets) {
    const Bytes bytes = {0x0F, 135, 0xC8, 0x01, 20, 0x12, 0xF4, 0x01, 50, 30, 40, 0x34};
    const TAtolConfig block = *DecodeAtol(bytes);
    EXPECT_EQ(block.flags, 0x0F);
    EXPECT_EQ(block.course_half, 135);
    EXPECT_EQ(block.d_ldg, 456);  // little-endian
    EXPECT_EQ(block.h_app, 20);
    EXPECT_EQ(block.reserved5, 0x12);
    EXPECT_EQ(block.d_arv, 500);
    EXPECT_EQ(block.h_arv, 50);
    EXPECT_EQ(block.flaps_takeoff, 30);
    EXPECT_EQ(block.flaps_landing, 40);
    EXPECT_EQ(block.reserved11, 0x34);
    EXPECT_EQ(Image(block), bytes);
    EXPECT_FALSE(DecodeAtol(std::span(bytes).first(11)));
}

// Distances are held to 30..2000, heights to 5..200 and flaps to 0..100. The course is stored
// halved, at most 179. Clamping has to come before the number is narrowed: -300 cut to a byte
// would be 212 and end as 200 instead of 5.
TEST(Atol, EveryNumberIsClampedToItsRange) {
    struct Case {
        TAtolView::Edit edit;
        const char* text;
        size_t offset;
        Bytes sent;
    };
    const Case cases[] = {
        {TAtolView::kCourse, "271", 1, {135}},        {TAtolView::kCourse, "359", 1, {179}},
        {TAtolView::kCourse, "-10", 1, {0}},          {TAtolView::kCourse, "358", 1, {179}},
        {TAtolView::kDLdg, "10", 2, {0x1E, 0x00}},    {TAtolView::kDLdg, "2500", 2, {0xD0, 0x07}},
        {TAtolView::kDLdg, "-5", 2, {0x1E, 0x00}},    {TAtolView::kDArv, "70000", 6, {0xD0, 0x07}},
        {TAtolView::kDArv, "30", 6, {0x1E, 0x00}},    {TAtolView::kHApp, "4", 4, {5}},
        {TAtolView::kHApp, "250", 4, {200}},          {TAtolView::kHArv, "-300", 8, {5}},
        {TAtolView::kFlapsTakeOff, "120", 9, {100}},  {TAtolView::kFlapsTakeOff, "-1", 9, {0}},
        {TAtolView::kFlapsLanding, "120", 10, {100}}, {TAtolView::kFlapsLanding, "-1", 10, {0}},
        {TAtolView::kFlapsLanding, "55", 10, {55}},
    };
    for (const Case& c : cases) {
        TAtolView view = Defaults();
        view.edits[c.edit] = c.text;
        const TAtolResult result = AtolFromView(view, TAtolConfig{});
        ASSERT_TRUE(result.block) << c.text;
        const Bytes image = Image(*result.block);
        // Compares just the bytes of the edited field; sent holds two bytes for a distance and one
        // for the other fields.
        EXPECT_EQ(Bytes(image.begin() + c.offset, image.begin() + c.offset + c.sent.size()), c.sent)
            << c.text;
    }
}

// Halving drops the odd degree: 271 is stored as 135 and shown as 270, and 1 is stored as 0.
TEST(Atol, CourseShownBackDoubled) {
    const std::pair<const char*, const char*> cases[] = {
        {"271", "270"}, {"359", "358"}, {"-10", "0"}, {"1", "0"}};
    for (const auto& [typed, shown] : cases) {
        TAtolView view = Defaults();
        view.edits[TAtolView::kCourse] = typed;
        const TAtolView back = AtolView(*AtolFromView(view, TAtolConfig{}).block);
        EXPECT_EQ(back.edits[TAtolView::kCourse], shown) << typed;
    }
}

TEST(Atol, DefaultsGiveTheDefaultBlock) {
    const TAtolResult result = AtolFromView(Defaults(), TAtolConfig{});
    ASSERT_TRUE(result.block);
    // The course 270 becomes 135, and 500 becomes 0xF4, 1.
    EXPECT_EQ(Image(*result.block), (Bytes{0, 135, 0xC8, 0, 20, 0, 0xF4, 1, 50, 0, 0, 0}));
}

// Direction is bit 0, course mode bit 1, landing mode bit 2 and home on the right bit 3. A combo
// without a selection (-1) is written as 0.
TEST(Atol, FlagsFromTheBoxesAndCombos) {
    struct Case {
        bool home_right;
        int direction, course_mode, landing_mode;
        uint8_t flags;
    };
    const Case cases[] = {
        {false, -1, -1, -1, 0x00}, {true, 0, 0, 0, 0x08},  {false, 1, 0, 0, 0x01},
        {false, 0, 1, 0, 0x02},    {false, 0, 0, 1, 0x04}, {true, 1, 1, 1, 0x0F},
    };
    for (const Case& c : cases) {
        TAtolView view = Defaults();
        view.home_right = c.home_right;
        view.direction = c.direction;
        view.course_mode = c.course_mode;
        view.landing_mode = c.landing_mode;
        TAtolConfig kept;
        kept.flags = 0xF0;  // bits 4-7 are written as zero whatever was received
        EXPECT_EQ(AtolFromView(view, kept).block->flags, c.flags);
        const TAtolView back = AtolView(*AtolFromView(view, kept).block);
        EXPECT_EQ(back.home_right, c.home_right);
        // The block cannot hold "nothing selected", so -1 comes back as the first choice.
        EXPECT_EQ(back.direction, std::max(c.direction, 0));
        EXPECT_EQ(back.course_mode, std::max(c.course_mode, 0));
        EXPECT_EQ(back.landing_mode, std::max(c.landing_mode, 0));
    }
}

// The view has no place for bytes 5 and 11, so AtolFromView takes them from the block passed as
// its second argument. Passing the block last received makes an unedited view give back identical
// bytes.
TEST(Atol, ReservedBytesKeptAsReceived) {
    const Bytes received = {0x08, 100, 0x2C, 0x01, 30, 0x12, 0x58, 0x02, 60, 10, 20, 0x34};
    const TAtolConfig kept = *DecodeAtol(received);
    const TAtolView shown = AtolView(kept);
    EXPECT_EQ(shown.edits,
              (std::array<std::string, 7>{"300", "30", "600", "60", "200", "10", "20"}));
    EXPECT_TRUE(shown.home_right);
    const TAtolResult result = AtolFromView(shown, kept);
    ASSERT_TRUE(result.block);
    EXPECT_EQ(Image(*result.block), received);
}

// The edits are checked in their own order and the first bad one is reported. In the third case
// both the course "27.5" and the take-off flaps "1.5" are bad, and the course is named because it
// comes first. An empty edit is refused here, unlike an empty airframe matrix cell, which counts
// as 0.
TEST(Atol, FirstEditWithoutAWholeNumberStopsTheWrite) {
    struct Case {
        std::array<const char*, 7> edits;
        int bad;
    };
    const Case cases[] = {
        {{"200", "20", "500", "50", "270", "0", "x"}, TAtolView::kFlapsLanding},
        {{"", "20", "500", "50", "270", "0", "0"}, TAtolView::kDLdg},
        {{"200", "20", "500", "50", "27.5", "1.5", "0"}, TAtolView::kCourse},
        {{"200", "2 0", "5e2", "50", "270", "0", "0"}, TAtolView::kHApp},
    };
    for (const Case& c : cases) {
        TAtolView view;
        // Fills the view from plain literals, keeping the index order that bad_edit refers to.
        for (size_t e = 0; e < c.edits.size(); ++e) view.edits[e] = c.edits[e];
        const TAtolResult result = AtolFromView(view, TAtolConfig{});
        EXPECT_FALSE(result.block);
        EXPECT_EQ(result.bad_edit, c.bad);
    }
}

// Twelve bytes give ten fields, since each distance joins two bytes. The course is described in
// degrees, 135 * 2 = 270, while the flags and reserved bytes appear as plain decimal numbers: 0x12
// is 18 and 0x34 is 52.
TEST(Atol, EveryByteOfTheSavedBlockIsNamed) {
    const Bytes raw = {0x0F, 135, 0x2C, 0x01, 30, 0x12, 0x58, 0x02, 60, 10, 20, 0x34};
    const std::vector<FieldText> expected = {
        {"flags", "15"},      {"takeoff_course", "270"}, {"d_ldg", "300"},
        {"h_app", "30"},      {"reserved5", "18"},       {"d_arv", "600"},
        {"h_arv", "60"},      {"flaps_takeoff", "10"},   {"flaps_landing", "20"},
        {"reserved11", "52"},
    };
    EXPECT_EQ(DescribeAtol(raw), expected);
    const ConfigBlockInfo* info = FindConfigBlock({BlockFamily::kAtol, 0});
    ASSERT_NE(info, nullptr);
    // The ATOL family is looked up with id 0, and the registry must give the same text as the
    // direct call.
    EXPECT_EQ(DescribeFields(*info, raw), expected);
}

}  // namespace
}  // namespace sky::console
