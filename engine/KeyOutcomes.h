#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "LargeAllocator.h"

namespace tarvik {

// Remembers one small value for each distinct text, compactly: the texts are copied into blocks
// that never move and found through an open-addressing table, so that hundreds of thousands of
// short keys cost a few bytes each beyond their own text and a look-up rarely misses the cache
// twice.
class KeyOutcomes {
public:
    static std::uint64_t Hash(std::string_view key);

    // The value kept for `key`, if any; `hash` is Hash(key).
    std::optional<std::uint32_t> Find(std::string_view key) const { return Find(key, Hash(key)); }
    std::optional<std::uint32_t> Find(std::string_view key, std::uint64_t hash) const;

    // Look-ups miss the cache twice, at the slot and at the text. Called some keys ahead,
    // PrefetchSlot and then PrefetchText bring both in while other keys are being answered.
    void PrefetchSlot(std::uint64_t hash) const;
    void PrefetchText(std::uint64_t hash) const;

    // Keeps `value` for `key`, which must not be known yet. Throws std::length_error past 4 GB
    // of texts.
    void Add(std::string_view key, std::uint32_t value) { Add(key, Hash(key), value); }
    void Add(std::string_view key, std::uint64_t hash, std::uint32_t value);
    std::size_t Size() const { return size_; }
    // Makes room for about `keys` keys at once, sparing the table the steps of growing to it.
    void Reserve(std::size_t keys);

private:
    struct Slot {
        std::uint32_t tag = 0;    // the hash's low bits, top bit set; 0 marks a free slot
        std::uint32_t place = 0;  // block and offset of the value, the length, then the bytes
    };
    static std::uint32_t TagOf(std::uint64_t hash);
    const char* At(std::uint32_t place) const;
    std::string_view TextAt(std::uint32_t place) const;
    void Grow() { Rehash(slots_.empty() ? kFirstSlots : slots_.size() * 2); }
    void Rehash(std::size_t slots);
    static constexpr std::size_t kFirstSlots = 1024;

    std::vector<Slot, LargeAllocator<Slot>> slots_;  // a power of two in size, or empty
    struct FreeBlock {
        std::size_t size;
        void operator()(char* block) const noexcept { FreeLarge(block, size); }
    };
    std::vector<std::unique_ptr<char[], FreeBlock>> blocks_;
    std::size_t blockSize_ = 0;  // of the last block
    std::size_t blockUsed_ = 0;
    std::size_t size_ = 0;
};

}  // namespace tarvik
