#pragma once

#include <string>
#include <string_view>

namespace tarvik {

// The translation of an English text in the current language; the text itself where the
// catalogue has none.
std::string Translate(std::string_view english);

}  // namespace tarvik
