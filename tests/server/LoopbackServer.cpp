/*
 * Implements a scripted HTTP server on the loopback interface that runs on its own thread. The
 * constructor creates a wake pipe, binds and listens, and only then starts Run. Run accepts one
 * connection at a time; Serve reads the request, records it under the mutex, takes the next queued
 * reply and sends it. Every blocking wait goes through WaitFor or Pause, which also watch the
 * pipe, so the single byte written by stop makes all of them return false and the thread unwinds.
 * The destructor stops the thread before closing the descriptors it uses.
 */
#include "LoopbackServer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvik::test {
namespace {

// Wraps the current errno in a std::system_error labelled with the name of the failed call.
[[noreturn]] void ThrowSystemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Port 0 lets bind choose a free port; the port and address are stored in network byte order.
sockaddr_in LoopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A socket bound to 127.0.0.1 at a port of the system's choice, and that port.
int BindLoopback(int& port) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        ThrowSystemError("socket");
    }
    sockaddr_in address = LoopbackAddress(0);
    socklen_t size = sizeof address;
    // After binding to port 0, getsockname reads back the port the system assigned; on either
    // failure the socket is closed before throwing.
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(s);
        ThrowSystemError("bind");
    }
    port = ntohs(address.sin_port);
    return s;
}

// The Content-Length of a request head, 0 when it has none.
std::size_t ContentLength(std::string_view head) {
    // The name starts with CRLF, so it matches only at the start of a header line and not inside a
    // value; lower-casing the head makes any spelling of the name match.
    constexpr std::string_view kName = "\r\ncontent-length:";
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t at = lower.find(kName);
    if (at == std::string::npos) {
        return 0;
    }
    std::size_t start = at + kName.size();
    while (start < lower.size() && lower[start] == ' ') {
        ++start;
    }
    std::size_t length = 0;
    // For "Content-Length: 12\r\n" the spaces are skipped and from_chars stops at '\r', giving 12;
    // without digits, length stays 0.
    std::from_chars(lower.data() + start, lower.data() + lower.size(), length);
    return length;
}

}  // namespace

LoopbackServer::LoopbackServer() {
    int wake[2];
    // The thread polls the read end of this pipe next to each socket, and stop writes to the write
    // end.
    if (pipe2(wake, O_CLOEXEC) != 0) {
        ThrowSystemError("pipe2");
    }
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    // If BindLoopback throws, listener_ is still -1, which is why the cleanup checks it before
    // closing.
    try {
        listener_ = BindLoopback(port_);
        if (listen(listener_, 16) != 0) {
            ThrowSystemError("listen");
        }
        // The thread starts last, after listener_ and port_ are set, because Run reads both.
        thread_ = std::thread([this] { Run(); });
    } catch (...) {
        if (listener_ >= 0) {
            close(listener_);
        }
        close(wakeRead_);
        close(wakeWrite_);
        throw;
    }
}

LoopbackServer::~LoopbackServer() {
    // Joining first guarantees the thread no longer polls descriptors that are about to be closed.
    stop();
    close(listener_);
    close(wakeRead_);
    close(wakeWrite_);
}

std::string LoopbackServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackServer::queue(ScriptedReply reply) {
    const std::lock_guard lock(mutex_);
    replies_.push_back(std::move(reply));
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackServer::stop() {
    // A second stop, such as the destructor's after an explicit call, finds the thread joined and
    // does nothing.
    if (!thread_.joinable()) {
        return;
    }
    // The byte stays unread, so every wait of the thread from now on sees the stop.
    const char byte = 0;
    // The write is retried only when a signal interrupts it.
    while (write(wakeWrite_, &byte, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
}

bool LoopbackServer::WaitFor(int fd, short events) {
    pollfd entries[2] = {{fd, events, 0}, {wakeRead_, POLLIN, 0}};
    for (;;) {
        const int ready = poll(entries, 2, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A readable pipe yields false even if fd is ready too, so stop takes priority; any
        // revents on fd, including hang-up or error, count as ready, and the following recv or
        // send then reports the failure.
        return ready > 0 && entries[1].revents == 0 && entries[0].revents != 0;
    }
}

bool LoopbackServer::Pause(std::chrono::milliseconds pause) {
    pollfd entry{wakeRead_, POLLIN, 0};
    int ready = 0;
    // A result of 0 means the timeout ran out with no stop byte; a readable pipe or a poll error
    // gives false.
    while ((ready = poll(&entry, 1, static_cast<int>(pause.count()))) < 0 && errno == EINTR) {
    }
    return ready == 0;
}

void LoopbackServer::Run() {
    // The loop ends only when WaitFor reports the stop or poll fails; a failed accept is simply
    // retried.
    while (WaitFor(listener_, POLLIN)) {
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        // Connections are served strictly one after another, so a HoldOpen reply keeps later
        // clients waiting in the listen backlog.
        Serve(connection);
        close(connection);
    }
}

void LoopbackServer::Serve(int connection) {
    RecordedRequest request;
    // An incomplete request is recorded too, but it consumes no reply, which stays queued for the
    // next connection.
    const bool complete = ReadRequest(connection, request);
    std::optional<ScriptedReply> reply;
    {
        const std::lock_guard lock(mutex_);
        // The request is stored before any byte of the reply is sent, so a client that has its
        // answer finds the request in requests().
        requests_.push_back(request);
        if (complete && !replies_.empty()) {
            reply = std::move(replies_.front());
            replies_.pop_front();
        }
    }
    if (reply) {
        SendReply(connection, *reply);
    }
}

// Reads until the blank line, then until the head plus Content-Length bytes have arrived. For
// example, a 60-byte head with Content-Length 21 gives total 81. Any bytes beyond the total still
// end up in the body.
bool LoopbackServer::ReadRequest(int connection, RecordedRequest& request) {
    std::string received;
    std::size_t headEnd = std::string::npos;
    std::size_t total = 0;
    for (;;) {
        if (headEnd == std::string::npos) {
            headEnd = received.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                headEnd += 4;
                total = headEnd + ContentLength(std::string_view(received).substr(0, headEnd));
            }
        }
        if (headEnd != std::string::npos && received.size() >= total) {
            break;
        }
        char chunk[16384];
        const ssize_t got =
            WaitFor(connection, POLLIN) ? recv(connection, chunk, sizeof chunk, MSG_DONTWAIT) : 0;
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            request.head = received;  // cut off: kept whole in the head
            return false;
        }
        received.append(chunk, static_cast<std::size_t>(got));
    }
    request.head = received.substr(0, headEnd);
    request.body = received.substr(headEnd);
    return true;
}

void LoopbackServer::SendReply(int connection, const ScriptedReply& reply) {
    std::string_view bytes = reply.bytes;
    if (reply.dropAfter) {
        // substr clamps, so a dropAfter larger than the reply sends all of it.
        bytes = bytes.substr(0, *reply.dropAfter);
    }
    // For example, 10 bytes with pieceSize 4 go out as 4, 4 and 2, with a pause before the second
    // and third pieces; an empty reply sends nothing.
    const std::size_t pieceSize = reply.pieceSize > 0 ? reply.pieceSize : bytes.size();
    bool first = true;
    while (!bytes.empty()) {
        if (!first && !Pause(reply.pieceDelay)) {
            return;
        }
        first = false;
        std::string_view piece = bytes.substr(0, pieceSize);
        bytes.remove_prefix(piece.size());
        while (!piece.empty()) {
            if (!WaitFor(connection, POLLOUT)) {
                return;
            }
            const ssize_t sent =
                send(connection, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0) {
                if (errno == EINTR || errno == EAGAIN) {
                    continue;
                }
                return;  // the client has gone
            }
            piece.remove_prefix(static_cast<std::size_t>(sent));
        }
    }
    switch (reply.end) {
        case ReplyEnd::Close:
            break;
        case ReplyEnd::Reset: {
            const linger abort{1, 0};
            // A zero linger time makes the close in Run abort the connection with a reset instead
            // of an orderly shutdown.
            setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            break;
        }
        case ReplyEnd::HoldOpen:
            HoldOpen(connection);
            break;
    }
}

// Discards anything the client sends until it closes, recv fails with a real error, or the server
// stops.
void LoopbackServer::HoldOpen(int connection) {
    char chunk[4096];
    while (WaitFor(connection, POLLIN)) {
        const ssize_t got = recv(connection, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
            return;
        }
    }
}

int ClosedLoopbackPort() {
    int port = 0;
    // The socket is closed at once, so the port it was given has no listener.
    close(BindLoopback(port));
    return port;
}

}  // namespace tarvik::test
