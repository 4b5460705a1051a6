#pragma once
// Storage for long arrays of numbers, such as every value of a ten-hour
// flight. Blocks of 2 MiB and more are aligned to 2 MiB and the kernel is
// asked to back them with huge pages, so filling one costs a page fault per
// 2 MiB rather than one per 4 KiB; on a virtual machine those faults are
// most of the time it takes to fill a fresh array. Smaller blocks come from
// the heap as usual.

#include <cstddef>
#include <limits>
#include <new>
#include <vector>

namespace sky {

// Throws std::bad_alloc when there is no memory.
void* AllocateLargeBlock(size_t bytes);
// `bytes` is the size the block was allocated with.
void FreeLargeBlock(void* block, size_t bytes) noexcept;

template <typename T>
struct LargeArrayAllocator {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    using value_type = T;

    LargeArrayAllocator() = default;
    template <typename U>
    constexpr LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(AllocateLargeBlock(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { FreeLargeBlock(p, n * sizeof(T)); }

    friend bool operator==(const LargeArrayAllocator&, const LargeArrayAllocator&) { return true; }
};

template <typename T>
using LargeArray = std::vector<T, LargeArrayAllocator<T>>;

}  // namespace sky
