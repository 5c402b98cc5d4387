#include "MoCatalogue.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tarvik {

namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kSwappedMagic = 0xde120495;
// Magic, revision, count, two table offsets, hash table size and offset.
constexpr std::uint64_t kHeaderSize = 7 * 4;
constexpr std::uint64_t kDescriptorSize = 2 * 4;

class Reader {
public:
    Reader(std::string_view bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

    // The caller has checked that the four bytes lie inside the file.
    std::uint32_t Word(std::uint64_t offset) const {
        std::uint32_t value = 0;
        for (std::uint64_t i = 0; i < 4; ++i) {
            const auto byte = static_cast<unsigned char>(At(offset + (bigEndian_ ? i : 3 - i)));
            value = (value << 8) | byte;
        }
        return value;
    }

    bool Holds(std::uint64_t offset, std::uint64_t length) const {
        // Offsets and lengths are 32-bit values, so the sum cannot wrap in 64 bits.
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }

    // The string that descriptor `index` of the table at `table` names; it must end in a NUL
    // inside the file.
    std::optional<std::string> String(std::uint64_t table, std::uint64_t index) const {
        const std::uint64_t descriptor = table + index * kDescriptorSize;
        const std::uint64_t length = Word(descriptor);
        const std::uint64_t offset = Word(descriptor + 4);
        if (!Holds(offset, length + 1) || At(offset + length) != '\0') {
            return std::nullopt;
        }
        return std::string(
            bytes_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
    }

private:
    char At(std::uint64_t offset) const { return bytes_[static_cast<std::size_t>(offset)]; }

    std::string_view bytes_;
    bool bigEndian_;
};

}  // namespace

MoCatalogue::MoCatalogue(std::vector<MoEntry> entries) : entries_(std::move(entries)) {
    // msgfmt writes the ids sorted, but a lookup must not go wrong on a file that is not.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const MoEntry& a, const MoEntry& b) { return a.id < b.id; });
}

std::optional<std::string_view> MoCatalogue::Find(std::string_view id) const {
    if (id.empty()) {
        return std::nullopt;
    }
    const auto it = std::lower_bound(
        entries_.begin(), entries_.end(), id,
        [](const MoEntry& entry, std::string_view wanted) { return entry.id < wanted; });
    if (it == entries_.end() || it->id != id) {
        return std::nullopt;
    }
    const std::string_view translation = it->translation;
    return translation.substr(0, translation.find('\0'));
}

std::optional<MoCatalogue> ParseMoCatalogue(std::string_view bytes) {
    if (bytes.size() < kHeaderSize) {
        return std::nullopt;
    }
    const Reader little(bytes, false);
    const std::uint32_t magic = little.Word(0);
    if (magic != kMagic && magic != kSwappedMagic) {
        return std::nullopt;
    }
    const Reader reader(bytes, magic == kSwappedMagic);
    if ((reader.Word(4) >> 16) != 0) {
        return std::nullopt;
    }
    const std::uint64_t count = reader.Word(8);
    const std::uint64_t originals = reader.Word(12);
    const std::uint64_t translations = reader.Word(16);
    if (!reader.Holds(originals, count * kDescriptorSize) ||
        !reader.Holds(translations, count * kDescriptorSize)) {
        return std::nullopt;
    }

    std::vector<MoEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        std::optional<std::string> id = reader.String(originals, i);
        std::optional<std::string> translation = reader.String(translations, i);
        if (!id || !translation) {
            return std::nullopt;
        }
        entries.push_back({std::move(*id), std::move(*translation)});
    }
    return MoCatalogue(std::move(entries));
}

}  // namespace tarvik
