#pragma once

#include <string>

namespace tarvik {

// Percent-encodes one form value byte by byte: control bytes, the blank, bytes 0x7F to 0xFF and
// "#%&+/:;<=>?@[\]^_`{|}~ become "%" and two upper-case hex digits; the rest is copied.
std::string EncodeFormValue(const std::string& value);

// "name=..&email=..&mailto=..&lang=.." with the three texts encoded and the code as it is.
std::string InvitationBody(const std::string& name, const std::string& address,
                           const std::string& recipients, const std::string& languageCode);

}  // namespace tarvik
