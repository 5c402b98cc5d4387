/*
 * Runs the client's status exchange and invitation post against a separate project server process,
 * skipping the tests when that process does not start. The fixture points a StatusEnvironment at a
 * temporary registry file and data folder. Start adds the lists folder the server serves from and
 * the log file it writes, which the tests search for request lines. Each test calls Start first
 * and checks started() before it talks to the server.
 */
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Configuration.h"
#include "Http.h"
#include "Invitation.h"
#include "RegistryStore.h"
#include "Settings.h"
#include "StatusUpdate.h"
#include "support/ProjectServerProcess.h"
#include "support/TempDir.h"

namespace tarvik {
namespace {

using test::Exists;
using test::ProjectServerProcess;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class ProjectServerTest : public testing::Test {
protected:
    // Members initialise in declaration order, so dir exists before the registry file path is
    // built from it.
    ProjectServerTest() : registry(OpenRegistryFile(dir.file("registry.reg"))) {
        std::filesystem::create_directories(dir.file("data"));
        std::filesystem::create_directories(dir.file("lists"));
        environment.registry = registry;
        environment.dataFolder = dir.file("data/");
        environment.languageCode = "lang";
        environment.httpWaitMilliseconds = 10000;
        // A failed list write shows up as a test failure instead of an error box.
        environment.onWriteFailure = [](const std::string&, const std::string& text) {
            ADD_FAILURE() << text;
        };
    }

    void Start(std::vector<std::string> options) {
        // Every server gets the same lists folder and log path, whatever options the test passes.
        options.insert(options.end(), {"--lists", dir.file("lists"), "--log", dir.file("log")});
        server = std::make_unique<ProjectServerProcess>(TARVIK_PROJECT_SERVER, std::move(options));
        if (server->started()) {
            // A failed ASSERT here only leaves Start, so callers wrap Start in
            // ASSERT_NO_FATAL_FAILURE to stop the test as well.
            ASSERT_NE(server->port(), 0) << "the project server did not report its port";
            environment.projectServer = server->url();
        }
    }

    TempDir dir;
    std::shared_ptr<RegistryStore> registry;
    StatusEnvironment environment;
    std::unique_ptr<ProjectServerProcess> server;
};

TEST_F(ProjectServerTest, StatusExchangeShowsCounterAndMessageAndStoresLists) {
    // This one list comes from the server's lists folder; the three lists that are missing there
    // arrive empty, as checked below.
    WriteFile(dir.file("lists/MarketingBlackList.txt"), "ads\\.\nclick\\.\n");
    // A stored count of 3 is what the logged body reports as mycookies=3.
    registry->Transact(kProgramKey, true,
                       [](RegistryKey& key) { key.Set("CookieCount", RegistryValue::Dword(3)); });
    ASSERT_NO_FATAL_FAILURE(Start({"--motd", "Hello\nthere", "--counter", "777"}));
    if (!server->started()) {
        GTEST_SKIP() << "python3 is not available";
    }

    const StatusView view =
        EvaluateStatusReply(GetStatus(environment), "1.2", false, kDefaultStatusReplySalt);

    EXPECT_FALSE(view.dataCorruption);
    EXPECT_FALSE(view.noConnection);
    EXPECT_EQ(view.counterText, "777 people are free again!");
    EXPECT_EQ(view.message, "Hello\nthere");
    EXPECT_EQ(ReadFile(dir.file("data/MarketingBlackList.txt")), "ads\\.\nclick\\.\n");
    for (const char* name :
         {"MarketingWhiteList.txt", "RegistryWhiteList.txt", "RegistryBlackList.txt"}) {
        EXPECT_EQ(ReadFile(dir.file(std::string("data/") + name)), "") << name;
    }
    // Each log line holds the method, the path and the body, followed by a newline.
    EXPECT_NE(ReadFile(dir.file("log")).find("POST /status.php mycookies=3&lang=lang\n"),
              std::string::npos);
}

TEST_F(ProjectServerTest, EmptyMessageOfTheDayStillMakesAValidReply) {
    ASSERT_NO_FATAL_FAILURE(Start({"--version", "1.3"}));
    if (!server->started()) {
        GTEST_SKIP() << "python3 is not available";
    }
    const std::string reply = GetStatus(environment);

    // Without --counter, the reply carries 12345; with the installed label equal to the served
    // version and an empty message, no message is shown.
    const StatusView same = EvaluateStatusReply(reply, "1.3", false, kDefaultStatusReplySalt);
    EXPECT_FALSE(same.dataCorruption);
    EXPECT_EQ(same.counterText, "12345 people are free again!");
    EXPECT_EQ(same.message, std::nullopt);

    // The same reply checked against an older installed label yields the update notice instead.
    const StatusView older = EvaluateStatusReply(reply, "1.2", false, kDefaultStatusReplySalt);
    ASSERT_TRUE(older.message.has_value());
    EXPECT_NE(older.message->find("Installed: 1.2, Available: 1.3"), std::string::npos);
}

TEST_F(ProjectServerTest, InvitationIsAnsweredAndLogged) {
    ASSERT_NO_FATAL_FAILURE(Start({"--save-answer", "Sent."}));
    if (!server->started()) {
        GTEST_SKIP() << "python3 is not available";
    }
    // The reply body of the save request comes back as the text set by --save-answer.
    EXPECT_EQ(
        HttpPostText(server->url() + "/save.php",
                     InvitationBody("A_B C", "me@example.org", "you@example.org", "de"), 10000),
        "Sent.");
    EXPECT_NE(ReadFile(dir.file("log"))
                  .find("POST /save.php name=A%5FB%20C&email=me%40example."
                        "org&mailto=you%40example.org&lang=de\n"),
              std::string::npos);
}

}  // namespace
}  // namespace tarvik
