/*
 * The size alone decides where a block comes from, and the same test on the same size decides how
 * it is released, so a wrong size in FreeLargeBlock would pick the wrong release call.
 */
#include "base/large_array.h"

#include <sys/mman.h>

#include <cstdlib>

namespace sky {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t RoundedToHugePages(size_t bytes) {
    // Keeps the sum below from wrapping to a small size; 2 MiB and one byte rounds to 4 MiB.
    if (bytes > std::numeric_limits<size_t>::max() - kHugePage) throw std::bad_alloc();
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

void* AllocateLargeBlock(size_t bytes) {
    if (bytes < kHugePage) return ::operator new(bytes);
    const size_t rounded = RoundedToHugePages(bytes);
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (block == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Advice only: where the kernel declines, the block works the same.
    madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return block;
}

void FreeLargeBlock(void* block, size_t bytes) noexcept {
    if (bytes < kHugePage) {
        ::operator delete(block);
    } else {
        std::free(block);
    }
}

}  // namespace sky
