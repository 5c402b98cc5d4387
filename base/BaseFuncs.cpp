#include "BaseFuncs.h"

#include "SpecialFolders.h"

namespace tarvik {

TStringDynArray Explode(std::string_view delimiter, std::string_view text, int limit) {
    // The text is a C string to the scan.
    text = text.substr(0, text.find('\0'));
    TStringDynArray fields;
    if (text.empty() || limit < 0) {
        return fields;
    }
    if (delimiter.empty()) {
        fields.emplace_back(text);
        return fields;
    }
    // With UTF-8 text and an ASCII delimiter a match can never start inside a character.
    fields.reserve(limit > 0 ? static_cast<std::size_t>(limit) : 5);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const bool lastField = limit > 0 && fields.size() + 1 == static_cast<std::size_t>(limit);
        const std::size_t found = lastField ? std::string_view::npos : text.find(delimiter, pos);
        if (found == std::string_view::npos) {
            fields.emplace_back(text.substr(pos));
            break;
        }
        fields.emplace_back(text.substr(pos, found - pos));
        pos = found + delimiter.size();
    }
    return fields;
}

std::string GetSpecialFolderPath(int csidl) {
    return SystemSpecialFolderPath(csidl);
}

}  // namespace tarvik
