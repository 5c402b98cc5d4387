#include "KeyOutcomes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace tarvik {

namespace {

constexpr std::size_t kHeader = 2 * sizeof(std::uint32_t);  // value, length
// A place is a block number and an offset in it. A text too long for one block gets a block of
// its own.
constexpr unsigned kOffsetBits = 21;
constexpr std::size_t kBlockSize = std::size_t{1} << kOffsetBits;
constexpr std::size_t kMaxBlocks = std::size_t{1} << (32 - kOffsetBits);
// Small sweeps stay small: only later blocks take a huge page each.
constexpr std::size_t kFirstBlockSize = std::size_t{256} << 10;

std::uint32_t Load(const char* at) {
    std::uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void Store(char* at, std::uint32_t value) {
    std::memcpy(at, &value, sizeof value);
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

std::string_view KeyOutcomes::TextAt(std::uint32_t place) const {
    const char* at = At(place);
    return {at + kHeader, Load(at + sizeof(std::uint32_t))};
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
        if (slot.tag == tag && TextAt(slot.place) == key) {
            return Load(At(slot.place));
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
    const std::size_t need = kHeader + key.size();
    if (blocks_.empty() || blockUsed_ + need > blockSize_) {
        if (blocks_.size() == kMaxBlocks) {
            throw std::length_error("too many site keys");
        }
        blockSize_ = std::max(need, blocks_.empty() ? kFirstBlockSize : kBlockSize);
        blocks_.emplace_back(static_cast<char*>(AllocateLarge(blockSize_)), FreeBlock{blockSize_});
        blockUsed_ = 0;
    }
    const std::size_t offset = blockUsed_;
    blockUsed_ += need;
    char* at = blocks_.back().get() + offset;
    const auto place = static_cast<std::uint32_t>(((blocks_.size() - 1) << kOffsetBits) | offset);
    Store(at, value);
    Store(at + sizeof(std::uint32_t), static_cast<std::uint32_t>(key.size()));
    if (!key.empty()) {
        std::memcpy(at + kHeader, key.data(), key.size());
    }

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
