/*
 * Tests the HTTP/1.0 client functions against LoopbackServer, which plays back scripted replies
 * and records each request. The HttpReply suite gives HttpGetText one reply per case and checks
 * the returned body, which is empty whenever the reply is cut short, never arrives or has a
 * no-body status. Other tests check the exact request bytes for GET and POST, binary bodies in
 * both directions and refused connections. The last tests cover how ParseHttpUrl splits URLs and
 * how HttpRequestHead builds the head. Waits are in milliseconds.
 */
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Http.h"
#include "LoopbackServer.h"

namespace tarvik {
namespace {

using test::LoopbackServer;
using test::ReplyEnd;
using test::ScriptedReply;

// Long enough never to fire on a sound exchange, short enough that a hang fails soon.
constexpr int kWait = 5000;
// For the cases where the wait itself is the point.
constexpr int kShortWait = 300;

// Every request head carries this exact line right after Host.
const std::string kUserAgentLine = "User-Agent: Mozilla/4.0 (compatible; Synapse)\r\n";

// Content-Length comes from body.size(); for example, "<html>gone</html>" gives 17.
std::string Page(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// wait defaults to kWait, and name becomes the test's name.
struct ReplyCase {
    const char* name;
    ScriptedReply reply;
    std::string body;
    int wait = kWait;
};

// gtest prints the case by its name instead of dumping the struct's bytes.
void PrintTo(const ReplyCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpReply : public testing::TestWithParam<ReplyCase> {};

TEST_P(HttpReply, YieldsTheBodyOrNothing) {
    const ReplyCase& c = GetParam();
    LoopbackServer server;
    server.queue(c.reply);
    EXPECT_EQ(HttpGetText(server.url("/list.txt"), c.wait), c.body);
    // One request only: nothing is retried and no redirection followed.
    EXPECT_EQ(server.requests().size(), 1u);
}

const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
// Announces 100 bytes but sends 50, so any ending before the rest arrives must give empty, not the
// half.
const std::string kHalfOfHundred =
    "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(50, 'x');

// Non-2xx bodies are returned and redirects are not followed. 204 and 304 drop any body. A short
// or lost body gives empty. When both length headers appear, the later one decides, so 4 bytes of
// chunk framing come back. Chunk-size extensions after ';' or a space are ignored, and 1A is 26
// letters. A size line that is not a number ends the body. The binary case gives 44 explicitly: a
// 38-byte head plus 6 body bytes, because the data holds NUL.
INSTANTIATE_TEST_SUITE_P(
    Http, HttpReply,
    testing::Values(
        ReplyCase{"NotFoundPageIsTheBody",
                  {Page("404 Not Found", "<html>gone</html>")},
                  "<html>gone</html>"},
        ReplyCase{"RedirectIsNotFollowed",
                  {"HTTP/1.1 302 Found\r\nLocation: /moved.txt\r\nContent-Length: 0\r\n\r\n"},
                  ""},
        ReplyCase{"BodyRunsToTheClose",
                  {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nfirst\nsecond\r\nthird"},
                  "first\nsecond\r\nthird"},
        ReplyCase{"EmptyBody", {Page("200 OK", "")}, ""},
        ReplyCase{"LengthCutShortByClose", {kHalfOfHundred}, ""},
        ReplyCase{"LengthCutShortByReset", {kHalfOfHundred, ReplyEnd::Reset}, ""},
        ReplyCase{"DroppedInsideTheHead", {Page("200 OK", "body"), ReplyEnd::Close, 20}, ""},
        ReplyCase{"ClosedWithoutAnswer", {""}, ""},
        ReplyCase{"BytesBeyondTheLengthIgnored",
                  {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA"},
                  "hello"},
        ReplyCase{"LengthEndsTheBodyWithoutClose",
                  {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", ReplyEnd::HoldOpen},
                  "hello"},
        ReplyCase{"NoContentIgnoresABody", {"HTTP/1.0 204\r\nContent-Length: 4\r\n\r\nbody"}, ""},
        ReplyCase{"NotModifiedIgnoresABody", {"HTTP/1.1 304 Not Modified\r\n\r\nbody"}, ""},
        ReplyCase{"ChunksJoinedAndSizeLineExtrasIgnored",
                  {kChunked + "5\r\nhello\r\n2;x=y\r\n, \r\n5 junk\r\nworld\r\n0\r\n\r\n"},
                  "hello, world"},
        ReplyCase{"ChunkSizeInUpperCaseHex",
                  {"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n"
                   "1A\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n"},
                  "abcdefghijklmnopqrstuvwxyz"},
        ReplyCase{"LastChunkEndsTheBodyWithoutClose",
                  {kChunked + "3\r\nabc\r\n0\r\nX-Trailer: 1\r\n", ReplyEnd::HoldOpen},
                  "abc"},
        ReplyCase{"SizeLineThatIsNoNumberEndsTheBody",
                  {kChunked + "3\r\nabc\r\nzz\r\nnot part of it"},
                  "abc"},
        ReplyCase{"LostInsideAChunk", {kChunked + "5\r\nhel"}, ""},
        ReplyCase{"LostBeforeTheLastChunk", {kChunked + "5\r\nhello\r\n"}, ""},
        ReplyCase{"LengthThenChunkedChunkedDecides",
                  {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
                   "2\r\nab\r\n0\r\n\r\n"},
                  "ab"},
        ReplyCase{"ChunkedThenLengthLengthDecides",
                  {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 4\r\n\r\n"
                   "2\r\nab\r\n0\r\n\r\n"},
                  "2\r\na"},
        ReplyCase{"HeadInLowerCase", {"http/1.0 200 ok\r\ncontent-length: 2\r\n\r\nokEXTRA"}, "ok"},
        ReplyCase{
            "HeadLinesEndedByLfAlone", {"\n\r\nHTTP/1.0 200 OK\nContent-Length: 2\n\nok"}, "ok"},
        ReplyCase{"NoStatusLineStartsTheBody",
                  {"\r\n\r\nno head here\nmore\n"},
                  "no head here\r\nmore\n"},
        ReplyCase{
            "BinaryBody",
            {std::string("HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\n\0\xff\r\n\x1c\x80", 44)},
            std::string("\0\xff\r\n\x1c\x80", 6)},
        ReplyCase{"SilentServerGivesUpAfterTheWait", {test::SilentReply()}, "", kShortWait},
        ReplyCase{"SilenceInsideTheBody", {kHalfOfHundred, ReplyEnd::HoldOpen}, "", kShortWait},
        // Each pause is shorter than the wait, all of them together longer.
        ReplyCase{"SlowServerIsWaitedFor",
                  {Page("200 OK", "slow but steady"), ReplyEnd::Close, std::nullopt, 10,
                   std::chrono::milliseconds(60)},
                  "slow but steady",
                  kShortWait}),
    [](const testing::TestParamInfo<ReplyCase>& tested) { return std::string(tested.param.name); });

// A refused connection gives empty for both GET and POST instead of throwing.
TEST(HttpConnection, RefusedPortGivesEmpty) {
    const std::string url = "http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/";
    EXPECT_EQ(HttpGetText(url, kWait), "");
    EXPECT_EQ(HttpPostText(url, "a=1", kWait), "");
}

// The GET request must be exactly the request line, Host with port, the user agent line and the
// empty line, with no other headers.
TEST(HttpRequest, GetSendsThreeLinesAndTheEmptyLine) {
    LoopbackServer server;
    server.queue(Page("200 OK", "ok"));
    EXPECT_EQ(HttpGetText(server.url("/MarketingWhiteList.txt?v=1"), kWait), "ok");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].raw(), "GET /MarketingWhiteList.txt?v=1 HTTP/1.0\r\nHost: 127.0.0.1:" +
                                     std::to_string(server.port()) + "\r\n" + kUserAgentLine +
                                     "\r\n");
}

// Content-Length 20 is the length of "mycookies=12&lang=de".
TEST(HttpRequest, PostSendsFiveLinesTheEmptyLineAndTheBody) {
    LoopbackServer server;
    server.queue(Page("200 OK", "thanks"));
    EXPECT_EQ(HttpPostText(server.url("/status.php"), "mycookies=12&lang=de", kWait), "thanks");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].raw(), "POST /status.php HTTP/1.0\r\nHost: 127.0.0.1:" +
                                     std::to_string(server.port()) + "\r\n" + kUserAgentLine +
                                     "Content-Type: application/x-www-form-urlencoded\r\n"
                                     "Content-Length: 20\r\n\r\nmycookies=12&lang=de");
}

// The Host line keeps the name as given, not the resolved address.
TEST(HttpRequest, HostLineCarriesTheNamedHostAndPort) {
    LoopbackServer server;
    server.queue(Page("200 OK", "ok"));
    const std::string host = "localhost:" + std::to_string(server.port());
    // Whatever order the resolver gives, the address that takes the connection is used.
    EXPECT_EQ(HttpGetText("http://" + host + "/", kWait), "ok");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].head,
              "GET / HTTP/1.0\r\nHost: " + host + "\r\n" + kUserAgentLine + "\r\n");
}

TEST(HttpRequest, BinaryBodiesArriveWholeBothWays) {
    // 70000 bytes of varied values, NUL bytes included.
    std::string large(70000, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>(i * 7);
    }
    // Below and above the size that shares its write with the head.
    for (const std::string& data : {std::string("a\0\xff=&", 5), large}) {
        SCOPED_TRACE(data.size());
        LoopbackServer server;
        const std::string answer("\0\xff\0", 3);
        server.queue("HTTP/1.0 200 OK\r\n\r\n" + answer);
        EXPECT_EQ(HttpPostText(server.url("/save.php"), data, kWait), answer);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_NE(requests[0].head.find("\r\nContent-Length: " + std::to_string(data.size()) +
                                        "\r\n\r\n"),
                  std::string::npos);
        // Compared with == so a failure does not print 70000 bytes.
        EXPECT_TRUE(requests[0].body == data);
    }
}

struct HeadCase {
    const char* name;
    const char* url;
    std::string host;
    int port;
    std::string path;
    std::string hostLine;
};

void PrintTo(const HeadCase& c, std::ostream* out) {
    *out << c.url;
}

class HttpUrlHead : public testing::TestWithParam<HeadCase> {};

TEST_P(HttpUrlHead, PartsAndHead) {
    const HeadCase& c = GetParam();
    const auto url = ParseHttpUrl(c.url);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->path, c.path);
    EXPECT_EQ(HttpRequestHead(*url),
              "GET " + c.path + " HTTP/1.0\r\n" + c.hostLine + "\r\n" + kUserAgentLine + "\r\n");
}

// Port 80 is left out of the Host line even when written as 0080; other ports are kept. A missing
// path becomes "/". The scheme is matched without regard to case, while the host keeps its case.
INSTANTIATE_TEST_SUITE_P(
    Http, HttpUrlHead,
    testing::Values(HeadCase{"NoPort", "http://h/", "h", 80, "/", "Host: h"},
                    HeadCase{"Port80", "http://h:80/", "h", 80, "/", "Host: h"},
                    HeadCase{"Port8080", "http://h:8080/p?q", "h", 8080, "/p?q", "Host: h:8080"},
                    HeadCase{"NoPath", "http://h", "h", 80, "/", "Host: h"},
                    HeadCase{"Port80WithZerosAndDeepPath", "http://h:0080/a/b?c=d/e", "h", 80,
                             "/a/b?c=d/e", "Host: h"},
                    HeadCase{"SchemeInCapitals", "HTTP://Example.org/x", "Example.org", 80, "/x",
                             "Host: Example.org"}),
    [](const testing::TestParamInfo<HeadCase>& tested) { return std::string(tested.param.name); });

TEST(HttpUrl, PostHeadAnnouncesTheLength) {
    const auto url = ParseHttpUrl("http://h:8080/save.php");
    ASSERT_TRUE(url);
    // Passing a body length turns the head into a POST with the form content type and that length.
    EXPECT_EQ(HttpRequestHead(*url, 0), "POST /save.php HTTP/1.0\r\nHost: h:8080\r\n" +
                                            kUserAgentLine +
                                            "Content-Type: application/x-www-form-urlencoded\r\n"
                                            "Content-Length: 0\r\n\r\n");
}

TEST(HttpUrl, UnusableUrlsFailWithoutAConnection) {
    // Only http is accepted, the host must be non-empty, and the port must be digits from 1 to
    // 65535. Each bad URL fails to parse, and both calls return empty without connecting.
    for (const char* bad : {"", "h/p", "https://h/", "ftp://h/", "http://", "http:///p",
                            "http://:8080/", "http://h:/", "http://h:0/", "http://h:65536/",
                            "http://h:8o/", "http://h:-1/", "http://h:99999999999999999999/"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseHttpUrl(bad));
        EXPECT_EQ(HttpGetText(bad, kWait), "");
        EXPECT_EQ(HttpPostText(bad, "a=1", kWait), "");
    }
}

}  // namespace
}  // namespace tarvik
