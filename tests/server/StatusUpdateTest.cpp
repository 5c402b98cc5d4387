/*
 * Tests reply evaluation, the digest helper, the network exchange and its thread. A reply is built
 * as the MD5 hex of the concatenated fields plus a salt, then the separator and the fields; a
 * table of such replies fixes what EvaluateStatusReply shows. GetStatus is run against a
 * LoopbackServer whose queued replies answer, in order, one status POST and then four list
 * downloads in kListNames order. Write failures go to a recording port. A Handover tells the
 * thread tests when the status thread has let go of its deliverer.
 */
#include "StatusUpdate.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "BaseFuncs.h"
#include "ListFiles.h"
#include "LoopbackServer.h"
#include "RegistryStore.h"
#include "Settings.h"
#include "support/TempDir.h"

namespace tarvik {
namespace {

// This salt differs from the built-in default, so the table also proves that the salt argument is
// the one used.
const std::string kSalt = "s4ltS4lt";
const std::string kLabel = "1.2";
const std::string kSep(1, FieldSeparator);

// The separator goes only between fields, so {"a", "b"} gives "a", the separator, "b".
std::string Join(const std::vector<std::string>& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        text += (i == 0 ? "" : kSep) + fields[i];
    }
    return text;
}

// A reply whose check value covers `checked` (fields 1 to 5 as the client will see them).
std::string Reply(const std::vector<std::string>& checked, const std::string& tail = "") {
    // The fields are hashed without separators, so {"1.2", "free", "42", "text", "Hello"} covers
    // "1.2free42textHello" plus the salt; tail follows outside the check.
    std::string covered;
    for (const std::string& field : checked) {
        covered += field;
    }
    return Md5Hex(covered + kSalt) + kSep + Join(checked) + tail;
}

std::string Notice(const std::string& available) {
    return "A newer version of Tarvik is available!\r\n"
           "Please go to the Tarvik Project Webpage and obtain the latest version.\r\n\r\n"
           "Installed: 1.2, Available: " +
           available;
}

const std::string kNoConnection = "(no internet connection)";
const std::string kCounter42 = "42 people are free again!";

struct ReplyCase {
    const char* name;
    std::string reply;
    bool noMessageOfTheDay;
    bool dataCorruption;
    bool noConnection;
    std::string counterText;
    std::optional<std::string> message;
};

std::vector<ReplyCase> ReplyCases() {
    const std::vector<std::string> valid = {"1.2", "free", "42", "text", "Hello\r\nWorld"};
    // The first 32 characters are the hex check value; upper-casing its letters keeps the same
    // digest but must be rejected, so the hex comparison is case-sensitive.
    std::string upper = Reply(valid);
    for (std::size_t i = 0; i < 32; ++i) {
        if (upper[i] >= 'a' && upper[i] <= 'f') {
            upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
        }
    }
    std::string tampered = Reply(valid);
    // Searching from 33 skips the 32 hex digits and the separator, so the "42" that changes is the
    // counter field.
    tampered.replace(tampered.find("42", 33), 2, "43");  // past the check value
    // The check covers the message with its separator, while the client cuts the message at the
    // separator, so the check fails.
    const std::string checkOverWholeMotd =
        Md5Hex("1.2free42textHello" + kSep + "World" + kSalt) + kSep +
        Join({"1.2", "free", "42", "text", "Hello" + kSep + "World"});

    // In these rows, any version other than "1.2", even with a trailing blank, gives the notice
    // whether or not the message is disabled. A reply with fewer than five fields means no
    // connection. Fields past the fifth are ignored. Placeholders are shown literally.
    return {
        {"SameVersionShowsMotd", Reply(valid), false, false, false, kCounter42, "Hello\r\nWorld"},
        {"SameVersionMotdDisabled", Reply(valid), true, false, false, kCounter42, std::nullopt},
        {"NewerVersion", Reply({"1.10", "", "42", "", "Hello"}), false, false, false, kCounter42,
         Notice("1.10")},
        {"NewerVersionMotdDisabled", Reply({"1.10", "", "42", "", "Hello"}), true, false, false,
         kCounter42, Notice("1.10")},
        {"OlderVersion", Reply({"1.1", "", "42", "", "Hello"}), false, false, false, kCounter42,
         Notice("1.1")},
        {"EmptyVersion", Reply({"", "", "42", "", ""}, kSep), true, false, false, kCounter42,
         Notice("")},
        {"VersionWithTrailingBlank", Reply({"1.2 ", "", "42", "", ""}, kSep), false, false, false,
         kCounter42, Notice("1.2 ")},
        {"UpperCaseCheckDigits", upper, false, true, false, "", std::nullopt},
        {"TamperedCounter", tampered, false, true, false, "", std::nullopt},
        {"OtherSalt",
         Md5Hex("1.2free42textHello") + kSep + Join({"1.2", "free", "42", "text", "Hello"}), false,
         true, false, "", std::nullopt},
        {"EndsAfterFieldFour", Reply({"1.2", "free", "42", "text"}, kSep), false, false, true,
         kNoConnection, std::nullopt},
        {"EmptyMotdFollowedBySeparator", Reply({"1.2", "free", "42", "text", ""}, kSep), false,
         false, false, kCounter42, std::nullopt},
        {"SeventhFieldIgnored", Reply(valid, kSep + "seventh" + kSep + "eighth"), false, false,
         false, kCounter42, "Hello\r\nWorld"},
        {"MotdCutAtSeparator", Reply({"1.2", "free", "42", "text", "Hello"}, kSep + "World"), false,
         false, false, kCounter42, "Hello"},
        {"CheckOverUncutMotdFails", checkOverWholeMotd, false, true, false, "", std::nullopt},
        {"EmptyReply", "", false, false, true, kNoConnection, std::nullopt},
        {"ErrorPage", "<html><body>404 Not Found</body></html>", false, false, true, kNoConnection,
         std::nullopt},
        {"ErrorPageOfSixFields", Join({"a", "b", "c", "d", "e", "f"}), false, true, false, "",
         std::nullopt},
        {"PlaceholderInCounter", Reply({"1.2", "", "%s%d", "", ""}, kSep), false, false, false,
         "%s%d people are free again!", std::nullopt},
        {"PlaceholderInVersion", Reply({"%s", "", "42", "", ""}, kSep), false, false, false,
         kCounter42, Notice("%s")},
    };
}

class EvaluateStatusReplyTable : public testing::TestWithParam<ReplyCase> {};

TEST_P(EvaluateStatusReplyTable, ShowsWhatTheReplyCarries) {
    const ReplyCase& c = GetParam();
    const StatusView view = EvaluateStatusReply(c.reply, kLabel, c.noMessageOfTheDay, kSalt);
    EXPECT_EQ(view.dataCorruption, c.dataCorruption);
    EXPECT_EQ(view.noConnection, c.noConnection);
    EXPECT_EQ(view.counterText, c.counterText);
    EXPECT_EQ(view.message, c.message);
}

// The row name becomes the test name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(StatusReply, EvaluateStatusReplyTable, testing::ValuesIn(ReplyCases()),
                         [](const testing::TestParamInfo<ReplyCase>& p) { return p.param.name; });

TEST(EvaluateStatusReply, AcceptsAReplyCheckedElsewhere) {
    // Check value computed independently of the program for the built-in default salt.
    const std::string reply =
        "d6ab95ca5468ae195ade4963762042dc" + kSep + Join({"1.2", "free", "42", "text", "Hello"});
    const StatusView view = EvaluateStatusReply(reply, "1.2", false, "Tv7kQ2pX");
    EXPECT_FALSE(view.dataCorruption);
    EXPECT_EQ(view.counterText, kCounter42);
    EXPECT_EQ(view.message, "Hello");
}

TEST(Md5Hex, KnownVectors) {
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    // The two-argument constructor keeps the NUL byte, so binary input is hashed over both bytes.
    EXPECT_EQ(Md5Hex(std::string("\0\xff", 2)), "d07d34efac6328007ad67c7e0a985e00");
}

using test::Exists;
using test::LoopbackServer;
using test::ReadFile;
using test::ScriptedReply;
using test::TempDir;
using test::WriteFile;

// This is also the order in which GetStatus downloads the lists after the status request.
const char* const kListNames[] = {"MarketingWhiteList.txt", "MarketingBlackList.txt",
                                  "RegistryWhiteList.txt", "RegistryBlackList.txt"};

std::string Page(const std::string& status, const std::string& body) {
    // Page("200 OK", "ab") gives "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nab".
    return "HTTP/1.0 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// Records the error boxes and returns, as a test port does; the caller then throws FatalError.
struct RecordingPort {
    // The vector is shared, so the port copied into the environment and the test read the same
    // record.
    std::shared_ptr<std::vector<std::string>> boxes = std::make_shared<std::vector<std::string>>();
    FatalErrorPort port() const {
        return [boxes = boxes](const std::string& caption, const std::string& text) {
            boxes->push_back(caption + "|" + text);
        };
    }
};

class GetStatusTest : public testing::Test {
protected:
    GetStatusTest() : registry(OpenRegistryFile(dir.file("config/registry.reg"))) {
        std::filesystem::create_directories(dir.file("data"));
        environment.registry = registry;
        // server is declared before environment, so its port is known when the URL is taken.
        environment.projectServer = server.url();
        environment.dataFolder = dir.file("data/");
        environment.languageCode = "lang";
        environment.httpWaitMilliseconds = 5000;
        environment.onWriteFailure = failures.port();
    }

    // The stored bytes of CookieCount, nothing when it is missing or no REG_DWORD.
    std::optional<std::string> CookieCount() {
        // Only a REG_DWORD counts, and its raw data is compared with
        // RegistryValue::Dword(...).data.
        const auto value = registry->Read(kProgramKey, "CookieCount");
        if (!value || value->type != REG_DWORD) {
            return std::nullopt;
        }
        return value->data;
    }
    void SetCookieCount(std::uint32_t count) {
        registry->Transact(kProgramKey, true, [count](RegistryKey& key) {
            key.Set("CookieCount", RegistryValue::Dword(count));
        });
    }
    std::string RequestLine(std::size_t i) {
        const std::string head = server.requests().at(i).head;
        // Everything before the first CRLF of the head, for example "POST /status.php HTTP/1.0".
        return head.substr(0, head.find("\r\n"));
    }

    TempDir dir;
    LoopbackServer server;
    std::shared_ptr<RegistryStore> registry;
    RecordingPort failures;
    StatusEnvironment environment;
};

TEST_F(GetStatusTest, ReportsTheCountThenStoresTheFourLists) {
    // The count of 7 is sent and then reset to 0, as checked below.
    SetCookieCount(7);
    // The download replaces a list that the sweep spells with a small l.
    WriteFile(dir.file("data/RegistryBlacklist.txt"), "old\r\n");
    // The replies are queued in request order: the status reply first, then one page per list.
    server.queue(Page("200 OK", "the reply"));
    for (const char* name : kListNames) {
        server.queue(Page("200 OK", std::string(name) + "\nsecond\n"));
    }

    EXPECT_EQ(GetStatus(environment), "the reply");

    ASSERT_EQ(server.requests().size(), 5u);
    EXPECT_EQ(RequestLine(0), "POST /status.php HTTP/1.0");
    EXPECT_EQ(server.requests()[0].body, "mycookies=7&lang=lang");
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(RequestLine(i + 1), "GET /" + std::string(kListNames[i]) + " HTTP/1.0");
    }
    EXPECT_EQ(CookieCount(), RegistryValue::Dword(0).data);
    EXPECT_EQ(ReadFile(dir.file("data/MarketingWhiteList.txt")),
              "MarketingWhiteList.txt\nsecond\n");
    // The existing spelling is overwritten in place, and no file with the download's spelling
    // appears.
    EXPECT_EQ(ReadFile(dir.file("data/RegistryBlacklist.txt")), "RegistryBlackList.txt\nsecond\n");
    EXPECT_FALSE(Exists(dir.file("data/RegistryBlackList.txt")));
    EXPECT_TRUE(failures.boxes->empty());
}

TEST_F(GetStatusTest, MissingCountIsReportedAsZeroAndStaysMissing) {
    environment.languageCode = "de";
    // With nothing queued, every connection closes without a reply, so the status text is empty.
    EXPECT_EQ(GetStatus(environment), "");
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests()[0].body, "mycookies=0&lang=de");
    // A missing count is sent as 0 but is not written back.
    EXPECT_FALSE(registry->Read(kProgramKey, "CookieCount").has_value());
}

TEST_F(GetStatusTest, UnreadableStoreIsReportedAsZero) {
    // A directory cannot be read as a registry file, yet the count goes out as 0 and all five
    // requests are still made.
    std::filesystem::create_directories(dir.file("unreadable.reg"));
    environment.registry = OpenRegistryFile(dir.file("unreadable.reg"));
    GetStatus(environment);
    ASSERT_EQ(server.requests().size(), 5u);
    EXPECT_EQ(server.requests()[0].body, "mycookies=0&lang=lang");
}

TEST_F(GetStatusTest, FailedDownloadsKeepListsAndEveryStepRuns) {
    WriteFile(dir.file("data/MarketingWhitelist.txt"), "kept white\r\n");
    WriteFile(dir.file("data/RegistryWhiteList.txt"), "kept registry\r\n");
    // Per the checks below: a missing or empty answer keeps an existing list, an empty 200 body
    // creates an empty file, and an error page body is stored.
    server.queue(ScriptedReply{.bytes = ""});                     // status: closed without answer
    server.queue(Page("404 Not Found", ""));                      // existing list, empty error
    server.queue(Page("200 OK", ""));                             // missing list, empty body
    server.queue(ScriptedReply{.bytes = ""});                     // existing list, no answer
    server.queue(Page("500 Server Error", "<html>oops</html>"));  // an error page is stored

    EXPECT_EQ(GetStatus(environment), "");

    EXPECT_EQ(server.requests().size(), 5u);
    EXPECT_EQ(ReadFile(dir.file("data/MarketingWhitelist.txt")), "kept white\r\n");
    EXPECT_FALSE(Exists(dir.file("data/MarketingWhiteList.txt")));
    EXPECT_EQ(ReadFile(dir.file("data/MarketingBlackList.txt")), "");
    EXPECT_EQ(ReadFile(dir.file("data/RegistryWhiteList.txt")), "kept registry\r\n");
    EXPECT_EQ(ReadFile(dir.file("data/RegistryBlackList.txt")), "<html>oops</html>");
    EXPECT_TRUE(failures.boxes->empty());
}

TEST_F(GetStatusTest, ListThatCannotBeStoredEndsTheExchange) {
    // The data folder does not exist, so storing the first list fails.
    environment.dataFolder = dir.file("missing/");
    server.queue(Page("200 OK", "the reply"));
    for (const char* name : kListNames) {
        server.queue(Page("200 OK", name));
    }

    EXPECT_THROW(GetStatus(environment), FatalError);

    ASSERT_EQ(failures.boxes->size(), 1u);
    // rfind with position 0 returning 0 means the record starts with this prefix.
    EXPECT_EQ(failures.boxes->at(0).rfind("Error|Writing file MarketingWhiteList.txt failed,", 0),
              0u)
        << failures.boxes->at(0);
    // Only the status request and the first download happen; the failed write stops the remaining
    // downloads.
    EXPECT_EQ(server.requests().size(), 2u);
}

// What a status thread handed over; `released` is set once the thread has let go of `deliver`,
// that is when it has ended.
struct Handover {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::string> reply;
    bool released = false;

    bool WaitUntilReleased() {
        std::unique_lock lock(mutex);
        // Returns false if 30 seconds pass without the release, which the test asserts against.
        return changed.wait_for(lock, std::chrono::seconds(30), [this] { return released; });
    }
};

class ReleaseSignal {
public:
    explicit ReleaseSignal(std::shared_ptr<Handover> handover) : handover_(std::move(handover)) {}
    ReleaseSignal(const ReleaseSignal&) = delete;
    ReleaseSignal& operator=(const ReleaseSignal&) = delete;
    // Runs when the last copy of the deliverer that holds this signal is destroyed, which is how
    // the handover learns the thread has let go.
    ~ReleaseSignal() {
        std::lock_guard lock(handover_->mutex);
        handover_->released = true;
        handover_->changed.notify_all();
    }

private:
    std::shared_ptr<Handover> handover_;
};

TGetUpdateThread::DeliverStatus Deliverer(const std::shared_ptr<Handover>& handover) {
    return
        [handover, signal = std::make_shared<ReleaseSignal>(handover)](const std::string& reply) {
            // The reply is written on the status thread and read by the test, hence the lock.
            std::lock_guard lock(handover->mutex);
            handover->reply = reply;
        };
}

TEST_F(GetStatusTest, ThreadDeliversTheReply) {
    SetCookieCount(3);
    server.queue(Page("200 OK", "the reply"));
    const auto handover = std::make_shared<Handover>();

    TGetUpdateThread::Start(environment, Deliverer(handover));

    // Waiting on the release rather than on the reply also covers a thread that never delivers.
    ASSERT_TRUE(handover->WaitUntilReleased());
    EXPECT_EQ(handover->reply, "the reply");
    EXPECT_EQ(server.requests().at(0).body, "mycookies=3&lang=lang");
}

TEST_F(GetStatusTest, ThreadEndsQuietlyWhenAListCannotBeStored) {
    environment.dataFolder = dir.file("missing/");
    const auto handover = std::make_shared<Handover>();

    TGetUpdateThread::Start(environment, Deliverer(handover));

    ASSERT_TRUE(handover->WaitUntilReleased());
    // When a list cannot be stored, the thread never calls deliver, and exactly one error box is
    // recorded.
    EXPECT_EQ(handover->reply, std::nullopt);
    EXPECT_EQ(failures.boxes->size(), 1u);
}

}  // namespace
}  // namespace tarvik
