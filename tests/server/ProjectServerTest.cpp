#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "support/TempDir.h"

extern char** environ;

namespace tarvik {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The reference project server on a free port, ended when the object goes.
class ProjectServerProcess {
public:
    explicit ProjectServerProcess(std::vector<std::string> options) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            return;
        }
        std::vector<std::string> words = {"python3", TARVIK_PROJECT_SERVER, "--port", "0"};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        const int failed = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        if (failed != 0) {
            pid_ = -1;
        } else {
            port_ = ReadPort(pipeFds[0]);
        }
        ::close(pipeFds[0]);
    }
    ~ProjectServerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    ProjectServerProcess(const ProjectServerProcess&) = delete;
    ProjectServerProcess& operator=(const ProjectServerProcess&) = delete;

    bool started() const { return pid_ > 0; }
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    // The first line of its output, once it listens.
    static int ReadPort(int fd) {
        std::string line;
        pollfd p{fd, POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&p, 1, 30000) == 1) {
            char buffer[64];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            line.append(buffer, static_cast<std::size_t>(got));
        }
        try {
            return std::stoi(line);
        } catch (const std::exception&) {
            return 0;
        }
    }

    pid_t pid_ = -1;
    int port_ = 0;
};

class ProjectServerTest : public testing::Test {
protected:
    ProjectServerTest() : registry(OpenRegistryFile(dir.file("registry.reg"))) {
        std::filesystem::create_directories(dir.file("data"));
        std::filesystem::create_directories(dir.file("lists"));
        environment.registry = registry.get();
        environment.dataFolder = dir.file("data/");
        environment.languageCode = "lang";
        environment.httpWaitMilliseconds = 10000;
        environment.onWriteFailure = [](const std::string&, const std::string& text) {
            ADD_FAILURE() << text;
        };
    }

    void Start(std::vector<std::string> options) {
        options.insert(options.end(), {"--lists", dir.file("lists"), "--log", dir.file("log")});
        server = std::make_unique<ProjectServerProcess>(std::move(options));
        if (server->started()) {
            ASSERT_NE(server->port(), 0) << "the project server did not report its port";
            environment.projectServer = server->url();
        }
    }

    TempDir dir;
    std::unique_ptr<RegistryStore> registry;
    StatusEnvironment environment;
    std::unique_ptr<ProjectServerProcess> server;
};

TEST_F(ProjectServerTest, StatusExchangeShowsCounterAndMessageAndStoresLists) {
    WriteFile(dir.file("lists/MarketingBlackList.txt"), "ads\\.\nclick\\.\n");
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
    EXPECT_NE(ReadFile(dir.file("log")).find("POST /status.php mycookies=3&lang=lang\n"),
              std::string::npos);
}

TEST_F(ProjectServerTest, EmptyMessageOfTheDayStillMakesAValidReply) {
    ASSERT_NO_FATAL_FAILURE(Start({"--version", "1.3"}));
    if (!server->started()) {
        GTEST_SKIP() << "python3 is not available";
    }
    const std::string reply = GetStatus(environment);

    const StatusView same = EvaluateStatusReply(reply, "1.3", false, kDefaultStatusReplySalt);
    EXPECT_FALSE(same.dataCorruption);
    EXPECT_EQ(same.counterText, "12345 people are free again!");
    EXPECT_EQ(same.message, std::nullopt);

    const StatusView older = EvaluateStatusReply(reply, "1.2", false, kDefaultStatusReplySalt);
    ASSERT_TRUE(older.message.has_value());
    EXPECT_NE(older.message->find("Installed: 1.2, Available: 1.3"), std::string::npos);
}

TEST_F(ProjectServerTest, InvitationIsAnsweredAndLogged) {
    ASSERT_NO_FATAL_FAILURE(Start({"--save-answer", "Sent."}));
    if (!server->started()) {
        GTEST_SKIP() << "python3 is not available";
    }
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
