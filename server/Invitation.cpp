/*
 * Builds the form-encoded body of an invitation. Each of the name, the address and the recipients
 * is percent-encoded byte by byte, and the language code is appended unchanged. IsReplaced decides
 * which bytes are escaped, and EncodeFormValue turns each of them into "%" and two upper-case hex
 * digits.
 */
#include "Invitation.h"

#include <string_view>

namespace tarvik {

namespace {

bool IsReplaced(unsigned char byte) {
    static constexpr std::string_view kReplacedPrintable = "\"#%&+/:;<=>?@[\\]^_`{|}~";
    return byte <= 0x20 || byte >= 0x7F ||
           kReplacedPrintable.find(static_cast<char>(byte)) != std::string_view::npos;
}

}  // namespace

std::string EncodeFormValue(const std::string& value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsReplaced(byte)) {
            encoded += '%';
            // For "_" (0x5F), 0x5F >> 4 is 5 and 0x5F & 0x0F is 15, which gives "%5F".
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

std::string InvitationBody(const std::string& name, const std::string& address,
                           const std::string& recipients, const std::string& languageCode) {
    return "name=" + EncodeFormValue(name) + "&email=" + EncodeFormValue(address) +
           "&mailto=" + EncodeFormValue(recipients) + "&lang=" + languageCode;
}

}  // namespace tarvik
