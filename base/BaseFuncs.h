#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

// An ordered list of strings: pattern lists, cookie-file lines, sweep results.
using TStringList = std::vector<std::string>;
// The result of Explode.
using TStringDynArray = std::vector<std::string>;

// Joins the fields of a cookie record and of the server's status reply.
inline constexpr char FieldSeparator = '\x1c';

// Splits `text` at every occurrence of `delimiter`. A delimiter at the very end opens no further
// field; with `limit` > 0 the limit-th field runs to the end of the text; a negative limit or an
// empty text gives no field; an empty delimiter gives the whole text; a NUL ends the text.
TStringDynArray Explode(std::string_view delimiter, std::string_view text, int limit);

// Path of a shell special folder (CSIDL_APPDATA, ...) without a closing separator, or "".
std::string GetSpecialFolderPath(int csidl);

}  // namespace tarvik
