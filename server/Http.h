#pragma once

#include <string>

namespace tarvik {

// The limit on each wait for data from the server.
inline constexpr int kHttpWaitMilliseconds = 90000;

// One HTTP/1.0 exchange each, on a connection of its own: the reply body byte for byte, or the
// empty string for any failure of the transport. The status code plays no part and redirects
// are not followed. Neither throws nor shows anything.
std::string HttpGetText(const std::string& url, int waitMilliseconds = kHttpWaitMilliseconds);
std::string HttpPostText(const std::string& url, const std::string& data,
                         int waitMilliseconds = kHttpWaitMilliseconds);

}  // namespace tarvik
