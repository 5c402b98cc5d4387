#include "KeyOutcomes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace tarvik {

namespace {

// An entry is its value and its text's length, each a variable-length number of seven bits a
// byte (one byte for the usual small values and short keys), then the text's bytes.
constexpr std::size_t kMaxHeader = 2 * 5;
// A place is a block number and an offset in it. A text too long for one block gets a block of
// its own; room is counted with the longest header, so what that block has left fits no entry.
constexpr unsigned kOffsetBits = 21;
constexpr std::size_t kBlockSize = std::size_t{1} << kOffsetBits;
constexpr std::size_t kMaxBlocks = std::size_t{1} << (32 - kOffsetBits);
// Small sweeps stay small: only later blocks take a huge page each.
constexpr std::size_t kFirstBlockSize = std::size_t{256} << 10;

char* PutNumber(char* at, std::uint32_t value) {
    while (value >= 0x80) {
        *at++ = static_cast<char>(value | 0x80);
        value >>= 7;
    }
    *at++ = static_cast<char>(value);
    return at;
}

std::uint32_t GetNumber(const char*& at) {
    std::uint32_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
        if (byte < 0x80) {
            return value;
        }
    }
}

}  // namespace

std::uint32_t KeyOutcomes::TagOf(std::uint64_t hash) {
    // The slot is found from the tag alone, so that growing needs no text: tables stay far
    // below 2^31 slots. The top bit tells a used slot from a free one.
    return static_cast<std::uint32_t>(hash) | 0x80000000U;
}

const char* KeyOutcomes::At(std::uint32_t place) const {
    return blocks_[place >> kOffsetBits].get() + (place & (kBlockSize - 1));
}

KeyOutcomes::Entry KeyOutcomes::EntryAt(std::uint32_t place) const {
    const char* at = At(place);
    const std::uint32_t value = GetNumber(at);
    const std::uint32_t size = GetNumber(at);
    return {value, std::string_view(at, size)};
}

std::optional<std::uint32_t> KeyOutcomes::Find(std::string_view key, std::uint64_t hash) const {
    if (slots_.empty()) {
        return std::nullopt;
    }
    const std::uint32_t tag = TagOf(hash);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
        const Slot slot = slots_[i];
        if (slot.tag == 0) {
            return std::nullopt;
        }
        if (slot.tag == tag) {
            if (const Entry entry = EntryAt(slot.place); entry.text == key) {
                return entry.value;
            }
        }
    }
}

void KeyOutcomes::PrefetchSlot(std::uint64_t hash) const {
    if (!slots_.empty()) {
        __builtin_prefetch(&slots_[TagOf(hash) & (slots_.size() - 1)]);
    }
}

void KeyOutcomes::PrefetchText(std::uint64_t hash) const {
    if (slots_.empty()) {
        return;
    }
    const std::uint32_t tag = TagOf(hash);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
        const Slot slot = slots_[i];
        if (slot.tag == 0) {
            return;
        }
        if (slot.tag == tag) {
            __builtin_prefetch(At(slot.place));
            return;
        }
    }
}

void KeyOutcomes::Add(std::string_view key, std::uint64_t hash, std::uint32_t value) {
    // At most three quarters full, so that probe runs stay short.
    if ((size_ + 1) * 4 > slots_.size() * 3) {
        Grow();
    }
    const std::size_t need = kMaxHeader + key.size();
    if (blocks_.empty() || blockUsed_ + need > blockSize_) {
        if (blocks_.size() == kMaxBlocks) {
            throw std::length_error("too many site keys");
        }
        blockSize_ = std::max(need, blocks_.empty() ? kFirstBlockSize : kBlockSize);
        blocks_.emplace_back(static_cast<char*>(AllocateLarge(blockSize_)), FreeBlock{blockSize_});
        blockUsed_ = 0;
    }
    const std::size_t offset = blockUsed_;
    char* const start = blocks_.back().get() + offset;
    const auto place = static_cast<std::uint32_t>(((blocks_.size() - 1) << kOffsetBits) | offset);
    char* at = PutNumber(PutNumber(start, value), static_cast<std::uint32_t>(key.size()));
    if (!key.empty()) {
        std::memcpy(at, key.data(), key.size());
    }
    blockUsed_ += static_cast<std::size_t>(at - start) + key.size();

    const std::uint32_t tag = TagOf(hash);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = tag & mask;
    while (slots_[i].tag != 0) {
        i = (i + 1) & mask;
    }
    slots_[i] = Slot{tag, place};
    ++size_;
}

void KeyOutcomes::Reserve(std::size_t keys) {
    // As Add keeps the table: at most three quarters full.
    const std::size_t slots = std::bit_ceil(std::max(kFirstSlots, keys / 3 * 4 + 4));
    if (slots > slots_.size()) {
        Rehash(slots);
    }
}

void KeyOutcomes::Rehash(std::size_t slots) {
    std::vector<Slot, LargeAllocator<Slot>> old(slots);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot slot : old) {
        if (slot.tag == 0) {
            continue;
        }
        std::size_t i = slot.tag & mask;
        while (slots_[i].tag != 0) {
            i = (i + 1) & mask;
        }
        slots_[i] = slot;
    }
}

}  // namespace tarvik
