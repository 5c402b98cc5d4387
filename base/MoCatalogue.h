#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

// One message of a catalogue: the id and its translation as stored, plural forms and all (joined
// by NUL bytes).
struct MoEntry {
    std::string id;
    std::string translation;
};

// A GNU gettext .mo catalogue, read whole into memory. The ids are kept sorted for the lookup.
class MoCatalogue {
public:
    // Takes the entries in any order; for an id given twice the first one counts.
    explicit MoCatalogue(std::vector<MoEntry> entries);

    // The translation of exactly `id` (the text before the first NUL of what is stored), or
    // nothing. The header entry (the empty id) is not a message and is never found.
    std::optional<std::string_view> Find(std::string_view id) const;

    // Every entry, the header included, sorted by id.
    const std::vector<MoEntry>& entries() const { return entries_; }

private:
    std::vector<MoEntry> entries_;
};

// Reads a whole .mo file, little- or big-endian, of major format revision 0. A file that is cut
// short or whose tables or strings point outside it gives nothing.
std::optional<MoCatalogue> ParseMoCatalogue(std::string_view bytes);

}  // namespace tarvik
