#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "MoCatalogue.h"

// Any bytes: the reader either refuses them or gives a catalogue in which every message it read
// is found again by its id.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<tarvik::MoCatalogue> catalogue =
        tarvik::ParseMoCatalogue(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!catalogue) {
        return 0;
    }
    for (const tarvik::MoEntry& entry : catalogue->entries()) {
        if (!entry.id.empty() && !catalogue->Find(entry.id)) {
            std::abort();
        }
    }
    return 0;
}
