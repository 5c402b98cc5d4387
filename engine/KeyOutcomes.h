#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "LargeAllocator.h"

namespace tarvik {

// Remembers one small value for each distinct text, compactly: the texts are copied into blocks
// that never move and found through an open-addressing table, so that hundreds of thousands of
// short keys cost a few bytes each beyond their own text and a look-up rarely misses the cache
// twice.
class KeyOutcomes {
public:
    // Asked once per cookie line, by the reading thread: inline, and the last bytes are read
    // without a copy of variable size.
    static std::uint64_t Hash(std::string_view key) {
        // Eight bytes a step, then a full mix: every bit of the key reaches the low bits that
        // pick the slot.
        constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
        std::uint64_t hash = key.size() * kMultiplier;
        const char* const bytes = key.data();
        std::size_t at = 0;
        for (; at + 8 <= key.size(); at += 8) {
            hash = std::rotl((hash ^ Bytes<8>(bytes + at)) * kMultiplier, 29);
        }
        if (const std::size_t rest = key.size() - at; rest > 0) {
            hash = std::rotl((hash ^ Tail(bytes, key.size(), rest)) * kMultiplier, 29);
        }
        hash ^= hash >> 32;
        hash *= 0xD6E8FEB86659FD93ULL;
        hash ^= hash >> 32;
        return hash;
    }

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
    template <std::size_t N>
    static std::uint64_t Bytes(const char* at) {
        std::conditional_t<N == 8, std::uint64_t, std::uint32_t> value = 0;
        std::memcpy(&value, at, N);
        return value;
    }
    // The last `rest` (1 to 7) bytes of `size` bytes as a number, zero above them: read as
    // overlapping words of fixed size, the bytes read twice agree.
    static std::uint64_t Tail(const char* bytes, std::size_t size, std::size_t rest) {
        const char* const at = bytes + size - rest;
        if (size >= 8) {
            return Bytes<8>(bytes + size - 8) >> (8 * (8 - rest));
        }
        if (rest >= 4) {
            return Bytes<4>(at) | (Bytes<4>(at + rest - 4) << (8 * (rest - 4)));
        }
        const auto byte = [&](std::size_t i) {
            return std::uint64_t{static_cast<unsigned char>(at[i])} << (8 * i);
        };
        return byte(0) | byte(rest / 2) | byte(rest - 1);
    }

    struct Slot {
        std::uint32_t tag = 0;    // the hash's low bits, top bit set; 0 marks a free slot
        std::uint32_t place = 0;  // block and offset of the value, the length, then the bytes
    };
    static std::uint32_t TagOf(std::uint64_t hash);
    const char* At(std::uint32_t place) const;
    struct Entry {
        std::uint32_t value;
        std::string_view text;
    };
    Entry EntryAt(std::uint32_t place) const;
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
