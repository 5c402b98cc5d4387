#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarvik::test {

// What the server does once the bytes of a reply are out.
enum class ReplyEnd {
    Close,     // an orderly close
    Reset,     // a reset, as when the connection is lost
    HoldOpen,  // nothing more, until the client closes or the server stops
};

// One scripted answer: its bytes go out as they are, however broken.
struct ScriptedReply {
    std::string bytes;
    ReplyEnd end = ReplyEnd::Close;
    std::optional<std::size_t> dropAfter{};   // send only this many of the bytes, then end
    std::size_t pieceSize = 0;                // 0: all at once; else pieces of this size ...
    std::chrono::milliseconds pieceDelay{0};  // ... with this pause before every further piece
};

// A reply that never comes: the connection stays open and silent.
inline ScriptedReply SilentReply() {
    return {.bytes = {}, .end = ReplyEnd::HoldOpen};
}

// One request as it arrived: the head up to and including its empty line, and the body read by
// its Content-Length.
struct RecordedRequest {
    std::string head;
    std::string body;
    std::string raw() const { return head + body; }
};

// An HTTP server on 127.0.0.1 at a port of the system's choice, on a thread of its own. It takes
// connections one after another, records each request and answers it with the next queued
// reply; with none queued it closes the connection without a word.
class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path = {}) const;

    void queue(ScriptedReply reply);
    void queue(std::string bytes) { queue(ScriptedReply{.bytes = std::move(bytes)}); }

    // The requests so far; a request is recorded before its reply goes out.
    std::vector<RecordedRequest> requests() const;

    // Ends every connection and the thread; the destructor does it too.
    void stop();

private:
    void Run();
    void Serve(int connection);
    bool ReadRequest(int connection, RecordedRequest& request);
    void SendReply(int connection, const ScriptedReply& reply);
    void HoldOpen(int connection);
    // Waits for `events` on `fd` or for the stop; true only for the former.
    bool WaitFor(int fd, short events);
    // False when the server stops during the pause.
    bool Pause(std::chrono::milliseconds pause);

    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::deque<ScriptedReply> replies_;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on: bound by the system, then let go.
int ClosedLoopbackPort();

}  // namespace tarvik::test
