#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "MoCatalogue.h"

namespace tarvik {

// The catalogues compiled into the program, by their relative name with "/" as separator, e.g.
// "locale/de/LC_MESSAGES/default.mo": the bytes of the .mo file, or nothing for another name.
std::optional<std::string_view> AttachedCatalogue(std::string_view relativeName);

// The catalogue of exactly `code`: the attached one, else the file
// <programFolder>/locale/<code>/LC_MESSAGES/default.mo. Null when neither exists or the one found
// cannot be read as a catalogue.
std::shared_ptr<const MoCatalogue> LoadCatalogue(const std::string& code,
                                                 const std::string& programFolder);

}  // namespace tarvik
