#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

// The limit on each wait for data from the server.
inline constexpr int kHttpWaitMilliseconds = 90000;

// One HTTP/1.0 exchange each, on a connection of its own: the reply body byte for byte, or the
// empty string for any failure of the transport. The status code plays no part and redirects
// are not followed. Neither throws nor shows anything.
std::string HttpGetText(const std::string& url, int waitMilliseconds = kHttpWaitMilliseconds);
std::string HttpPostText(const std::string& url, const std::string& data,
                         int waitMilliseconds = kHttpWaitMilliseconds);

// The parts of an "http://host[:port]/path?query" URL.
struct HttpUrl {
    std::string host;
    int port = 80;
    std::string path;  // from the first "/" after the host, query included; "/" when absent
};

// Nothing for a URL that is not plain http or names no host or an invalid port.
std::optional<HttpUrl> ParseHttpUrl(std::string_view url);

// The request head ended by its empty line: a GET, or a POST of `postLength` bytes.
std::string HttpRequestHead(const HttpUrl& url,
                            std::optional<std::size_t> postLength = std::nullopt);

}  // namespace tarvik
