// Long arrays keep their values while they grow past the huge-page size and
// shrink back below it: each block goes back to the allocator it came from
// (the sanitizer build reports a mismatch), and big blocks are 2 MiB aligned.
#include "base/large_array.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace sky {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

TEST(LargeArrayTest, ValuesSurviveGrowingPastAndShrinkingBelowTheHugePageSize) {
    LargeArray<double> values;
    const size_t big = kHugePage / sizeof(double) * 3 / 2;  // 3 MiB of doubles
    for (size_t i = 0; i < big; ++i) values.push_back(static_cast<double>(i));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values.data()) % kHugePage, 0u);
    values.resize(1000);
    values.shrink_to_fit();
    ASSERT_EQ(values.size(), 1000u);
    for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i], static_cast<double>(i));
    LargeArray<double> copy(big, 1.5);
    copy = values;
    EXPECT_EQ(copy, values);
}

TEST(LargeArrayTest, ImpossibleSizesThrowInsteadOfWrapping) {
    LargeArrayAllocator<double> allocator;
    EXPECT_THROW((void)allocator.allocate(SIZE_MAX / 4), std::bad_alloc);
    EXPECT_THROW((void)AllocateLargeBlock(SIZE_MAX - 10), std::bad_alloc);
}

}  // namespace
}  // namespace sky
