#pragma once

#include <string>

namespace tarvik {

class RegistryStore;

// Built-in configuration values of the project.
inline constexpr const char* kDefaultProjectServer = "http://www.tarvik-project.org";
inline constexpr const char* kProjectWebSite = "http://www.tarvik-project.org";
inline constexpr const char* kContactAddress = "contact@tarvik-project.org";
inline constexpr const char* kDonationAccount = "donate@tarvik-project.org";
inline constexpr const char* kPaymentPageAddress = "https://www.paypal.com/cgi-bin/webscr";
inline constexpr const char* kDefaultStatusReplySalt = "Tv7kQ2pX";
// The web site's name as the pages mention it, and the placeholder addresses of the invitation.
inline constexpr const char* kProjectWebSiteName = "www.tarvik-project.org";
inline constexpr const char* kSampleSenderAddress = "your.name@example.org";
inline constexpr const char* kSampleRecipientAddress = "friend@example.org";

// ProjectServer and StatusReplySalt: a REG_SZ value of the same name under the program's key
// overrides the built-in value (tests point the program at a local server that way).
std::string ProjectServer(RegistryStore& store);
std::string StatusReplySalt(RegistryStore& store);

// The running program's version as the version label shows it: major and minor, e.g. "1.2".
std::string VersionLabelText();

}  // namespace tarvik
