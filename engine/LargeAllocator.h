#pragma once

#include <cstddef>
#include <new>

namespace tarvik {

// Memory for large tables read at random (the key table of a sweep): blocks of 2 MiB and more
// are aligned to 2 MiB and offered to the system for huge pages, so that looking up hundreds of
// thousands of keys neither faults in every 4 KiB page nor misses the address cache at nearly
// every look-up. Smaller blocks come from the usual heap.
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* block, std::size_t bytes) noexcept;

template <typename T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) {}  // NOLINT(google-explicit-constructor)
    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(AllocateLarge(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept { FreeLarge(block, count * sizeof(T)); }
    template <typename U>
    bool operator==(const LargeAllocator<U>&) const {
        return true;
    }
};

}  // namespace tarvik
