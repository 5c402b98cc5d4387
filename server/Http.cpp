#include "Http.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdint>
#include <memory>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tarvik {
namespace {

// The few socket calls that differ between Winsock and POSIX.
#ifdef _WIN32
using SocketHandle = SOCKET;
constexpr SocketHandle kNoSocket = INVALID_SOCKET;

class NetworkSession {
public:
    NetworkSession() {
        WSADATA data;
        ready_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~NetworkSession() {
        if (ready_) {
            WSACleanup();
        }
    }
    NetworkSession(const NetworkSession&) = delete;
    NetworkSession& operator=(const NetworkSession&) = delete;
    bool ready() const { return ready_; }

private:
    bool ready_ = false;
};

SocketHandle OpenSocket(const addrinfo& address) {
    return socket(address.ai_family, address.ai_socktype, address.ai_protocol);
}
bool ConnectSocket(SocketHandle s, const addrinfo& address) {
    return connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0;
}
bool SetNonBlocking(SocketHandle s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}
void CloseSocket(SocketHandle s) {
    closesocket(s);
}
int PollSocket(SocketHandle s, short events, int waitMilliseconds) {
    WSAPOLLFD entry{s, events, 0};
    return WSAPoll(&entry, 1, waitMilliseconds);
}
long SendSome(SocketHandle s, const char* data, std::size_t size) {
    return send(s, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
}
long ReceiveSome(SocketHandle s, char* data, std::size_t size) {
    return recv(s, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
}
// A call that failed only for now: interrupted, or the socket not ready.
bool FailedForNow() {
    const int error = WSAGetLastError();
    return error == WSAEINTR || error == WSAEWOULDBLOCK;
}
#else
using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;

struct NetworkSession {
    bool ready() const { return true; }
};

SocketHandle OpenSocket(const addrinfo& address) {
    return socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
}
bool ConnectSocket(SocketHandle s, const addrinfo& address) {
    return connect(s, address.ai_addr, address.ai_addrlen) == 0;
}
bool SetNonBlocking(SocketHandle s) {
    const int flags = fcntl(s, F_GETFL);
    return flags != -1 && fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}
void CloseSocket(SocketHandle s) {
    close(s);
}
int PollSocket(SocketHandle s, short events, int waitMilliseconds) {
    pollfd entry{s, events, 0};
    return poll(&entry, 1, waitMilliseconds);
}
// MSG_NOSIGNAL: a server that has gone away must not end the program with SIGPIPE.
long SendSome(SocketHandle s, const char* data, std::size_t size) {
    return send(s, data, size, MSG_NOSIGNAL);
}
long ReceiveSome(SocketHandle s, char* data, std::size_t size) {
    return recv(s, data, size, 0);
}
bool FailedForNow() {
    return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
}
#endif

constexpr short kReadable = POLLIN;
constexpr short kWritable = POLLOUT;
constexpr std::size_t kSingleWriteLimit = 65536;

// ASCII only: the program's locale must not change how the head is read.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return Lower(a) == Lower(b); });
}

bool ContainsNoCase(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [](char a, char b) { return Lower(a) == Lower(b); }) != text.end();
}

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The whole text as a number in the given base, or nothing.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text, int base) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The value of a head line "Name: value" when the name is `name` in any case.
std::optional<std::string_view> HeaderValue(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':' || !StartsWithNoCase(line, name)) {
        return std::nullopt;
    }
    return Trim(line.substr(name.size() + 1));
}

// The number between the first and the second blank of the status line; 0 when there is none.
int StatusCode(std::string_view statusLine) {
    const std::size_t first = statusLine.find(' ');
    if (first == std::string_view::npos) {
        return 0;
    }
    const std::string_view rest = statusLine.substr(first + 1);
    return ParseNumber<int>(rest.substr(0, rest.find(' ')), 10).value_or(0);
}

// The size on a chunk's size line, or nothing when the line holds no number.
std::optional<std::size_t> ChunkSize(std::string_view line) {
    const std::string_view digits = line.substr(0, line.find_first_of(" \t;"));
    const bool allHex = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (!allHex) {
        return std::nullopt;
    }
    // A size beyond memory cannot arrive before the close, which then fails the exchange.
    return ParseNumber<std::size_t>(digits, 16).value_or(SIZE_MAX);
}

// One connected socket with the bytes received but not yet taken.
class Connection {
public:
    Connection(SocketHandle s, int waitMilliseconds) : socket_(s), wait_(waitMilliseconds) {}
    ~Connection() { CloseSocket(socket_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool SendAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const long sent = SendSome(socket_, bytes.data(), bytes.size());
            if (sent > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(sent));
                continue;
            }
            if (sent < 0 && !FailedForNow()) {
                return false;
            }
            // The send buffer is full; a server that takes nothing for the whole wait has gone.
            const int ready = PollSocket(socket_, kWritable, wait_);
            if (ready == 0 || (ready < 0 && !FailedForNow())) {
                return false;
            }
        }
        return true;
    }

    // A line without its LF and the CR before it; false when the connection ends before the LF.
    bool ReadLine(std::string& line) {
        std::size_t searched = 0;
        for (;;) {
            const std::size_t lf = pending_.find('\n', searched);
            if (lf != std::string::npos) {
                const std::size_t end = lf > 0 && pending_[lf - 1] == '\r' ? lf - 1 : lf;
                line.assign(pending_, 0, end);
                pending_.erase(0, lf + 1);
                return true;
            }
            searched = pending_.size();
            if (ReadMore() != Read::Data) {
                return false;
            }
        }
    }

    // Appends exactly `count` bytes to `out`; false when the connection ends before.
    bool ReadExactly(std::size_t count, std::string& out) {
        while (count > 0) {
            if (pending_.empty() && ReadMore() != Read::Data) {
                return false;
            }
            const std::size_t take = std::min(count, pending_.size());
            out.append(pending_, 0, take);
            pending_.erase(0, take);
            count -= take;
        }
        return true;
    }

    // Appends everything up to the server's close to `out`.
    bool ReadToClose(std::string& out) {
        for (;;) {
            out += pending_;
            pending_.clear();
            switch (ReadMore()) {
                case Read::Data:
                    break;
                case Read::Closed:
                    return true;
                case Read::Failed:
                    return false;
            }
        }
    }

private:
    enum class Read { Data, Closed, Failed };

    // Every wait for data has the whole limit of its own.
    Read ReadMore() {
        for (;;) {
            const int ready = PollSocket(socket_, kReadable, wait_);
            if (ready == 0) {
                return Read::Failed;
            }
            if (ready < 0) {
                if (FailedForNow()) {
                    continue;
                }
                return Read::Failed;
            }
            char chunk[16384];
            const long received = ReceiveSome(socket_, chunk, sizeof chunk);
            if (received > 0) {
                pending_.append(chunk, static_cast<std::size_t>(received));
                return Read::Data;
            }
            if (received == 0) {
                return Read::Closed;
            }
            if (!FailedForNow()) {
                return Read::Failed;
            }
        }
    }

    SocketHandle socket_;
    int wait_;
    std::string pending_;
};

// A connected socket to the first address of the host that takes the connection.
SocketHandle Connect(const HttpUrl& url) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(url.host.c_str(), std::to_string(url.port).c_str(), &hints, &found) != 0) {
        return kNoSocket;
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, &freeaddrinfo);
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        const SocketHandle s = OpenSocket(*address);
        if (s == kNoSocket) {
            continue;
        }
        if (ConnectSocket(s, *address) && SetNonBlocking(s)) {
            return s;
        }
        CloseSocket(s);
    }
    return kNoSocket;
}

enum class BodyKind { ToClose, Length, Chunked };

std::optional<std::string> ReadReply(Connection& connection) {
    std::string line;
    do {
        if (!connection.ReadLine(line)) {
            return std::nullopt;
        }
    } while (line.empty());

    if (!StartsWithNoCase(line, "HTTP/")) {
        // No head: the line starts the body, which runs to the close.
        std::string body = line + "\r\n";
        if (!connection.ReadToClose(body)) {
            return std::nullopt;
        }
        return body;
    }

    const int status = StatusCode(line);
    BodyKind kind = BodyKind::ToClose;
    std::size_t length = 0;
    for (;;) {
        if (!connection.ReadLine(line)) {
            return std::nullopt;
        }
        if (line.empty()) {
            break;
        }
        // When both stand, the later line decides.
        if (const auto value = HeaderValue(line, "Content-Length")) {
            if (const auto count = ParseNumber<std::size_t>(*value, 10)) {
                kind = BodyKind::Length;
                length = *count;
            }
        } else if (const auto coding = HeaderValue(line, "Transfer-Encoding")) {
            if (ContainsNoCase(*coding, "chunked")) {
                kind = BodyKind::Chunked;
            }
        }
    }

    std::string body;
    if (status == 204 || status == 304) {
        return body;
    }
    switch (kind) {
        case BodyKind::ToClose:
            if (!connection.ReadToClose(body)) {
                return std::nullopt;
            }
            break;
        case BodyKind::Length:
            // The announced length is the server's word only; memory grows as bytes arrive.
            body.reserve(std::min<std::size_t>(length, 1 << 20));
            if (!connection.ReadExactly(length, body)) {
                return std::nullopt;
            }
            break;
        case BodyKind::Chunked:
            for (;;) {
                if (!connection.ReadLine(line)) {
                    return std::nullopt;
                }
                const auto size = ChunkSize(line);
                if (!size || *size == 0) {
                    break;
                }
                // The chunk, then the line end behind it.
                if (!connection.ReadExactly(*size, body) || !connection.ReadLine(line)) {
                    return std::nullopt;
                }
            }
            break;
    }
    return body;
}

std::string Exchange(const std::string& url, const std::string* postData, int waitMilliseconds) {
    try {
        const auto parsed = ParseHttpUrl(url);
        if (!parsed) {
            return {};
        }
        const NetworkSession session;
        if (!session.ready()) {
            return {};
        }
        const SocketHandle s = Connect(*parsed);
        if (s == kNoSocket) {
            return {};
        }
        Connection connection(s, waitMilliseconds);

        std::string head = HttpRequestHead(
            *parsed, postData ? std::optional<std::size_t>(postData->size()) : std::nullopt);
        bool sent = false;
        if (postData == nullptr) {
            sent = connection.SendAll(head);
        } else if (postData->size() < kSingleWriteLimit) {
            head += *postData;
            sent = connection.SendAll(head);
        } else {
            sent = connection.SendAll(head) && connection.SendAll(*postData);
        }
        if (!sent) {
            return {};
        }
        return ReadReply(connection).value_or(std::string());
    } catch (...) {
        return {};
    }
}

}  // namespace

std::optional<HttpUrl> ParseHttpUrl(std::string_view url) {
    constexpr std::string_view kScheme = "http://";
    if (!StartsWithNoCase(url, kScheme)) {
        return std::nullopt;
    }
    url.remove_prefix(kScheme.size());
    const std::size_t slash = url.find('/');
    std::string_view authority = url.substr(0, slash);

    HttpUrl parsed;
    parsed.path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    const std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view digits = authority.substr(colon + 1);
        const auto port =
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })
                ? ParseNumber<int>(digits, 10)
                : std::nullopt;
        if (!port || *port < 1 || *port > 65535) {
            return std::nullopt;
        }
        parsed.port = *port;
        authority = authority.substr(0, colon);
    }
    if (authority.empty()) {
        return std::nullopt;
    }
    parsed.host = authority;
    return parsed;
}

std::string HttpRequestHead(const HttpUrl& url, std::optional<std::size_t> postLength) {
    std::string head = postLength ? "POST " : "GET ";
    head += url.path;
    head += " HTTP/1.0\r\nHost: ";
    head += url.host;
    if (url.port != 80) {
        head += ':' + std::to_string(url.port);
    }
    head += "\r\nUser-Agent: Mozilla/4.0 (compatible; Synapse)\r\n";
    if (postLength) {
        head += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: ";
        head += std::to_string(*postLength);
        head += "\r\n";
    }
    head += "\r\n";
    return head;
}

std::string HttpGetText(const std::string& url, int waitMilliseconds) {
    return Exchange(url, nullptr, waitMilliseconds);
}

std::string HttpPostText(const std::string& url, const std::string& data, int waitMilliseconds) {
    return Exchange(url, &data, waitMilliseconds);
}

}  // namespace tarvik
