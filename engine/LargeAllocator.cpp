/*
 * Serves memory for large tables: requests under 2 MiB come from operator new, larger ones are
 * rounded up to whole 2 MiB units, aligned to 2 MiB and, on Linux, advised for huge pages.
 * FreeLarge picks the matching release by the byte count, so it must be given the size passed to
 * AllocateLarge.
 */
#include "LargeAllocator.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tarvik {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void* AllocateLarge(std::size_t bytes) {
    if (bytes < kHugePage) {
        return ::operator new(bytes);
    }
    // Rounding keeps the size a multiple of the alignment, as aligned_alloc requires: 3 MiB
    // becomes 4 MiB.
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
#if defined(__linux__)
    // Only advice: without huge pages the block works all the same.
    madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return block;
}

void FreeLarge(void* block, std::size_t bytes) noexcept {
    if (bytes < kHugePage) {
        ::operator delete(block);
    } else {
        std::free(block);
    }
}

}  // namespace tarvik
