/*
 * Tests the command-line front end at two levels. Argument parsing and record formatting are
 * called directly. CliRun and CliUpdate instead run the built program through the shell, using
 * temporary home and configuration folders. Each check reads back the program's captured output,
 * the cookie and list files it changed, and the registry file kept under the configuration folder.
 * Settings are written into that registry before a run so the program picks them up. CliUpdate
 * also starts a local project server, whose log shows which cookie counts the program reported.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <regex>
#include <string_view>
#include <vector>

#include "BaseFuncs.h"
#include "CliCommands.h"
#include "RegistryStore.h"
#include "Settings.h"
#include "support/ProjectServerProcess.h"
#include "support/TempDir.h"

namespace tarvik {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// ParseCliArguments takes an argv-style array whose first entry is the program name, so one is put
// in front of the test's arguments.
std::variant<CliOptions, UsageError> Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "tarvik-cli");
    return ParseCliArguments(static_cast<int>(args.size()), args.data());
}

// "--all" then "--lists" leaves all false, because the later flag of a pair wins, and
// "--no-marketing" sets marketing false. A bare command leaves both optionals empty, so stored
// settings can fill them.
TEST(CliArguments, FlagsSetOptionsAndTheLastOfAPairHolds) {
    const auto parsed =
        Parse({"preview", "--all", "--lists", "--no-marketing", "--registry", "--json"});
    ASSERT_TRUE(std::holds_alternative<CliOptions>(parsed));
    const auto& options = std::get<CliOptions>(parsed);
    EXPECT_EQ(options.command, "preview");
    EXPECT_EQ(options.all, false);
    EXPECT_EQ(options.marketing, false);
    EXPECT_EQ(options.registry, true);
    EXPECT_TRUE(options.json);

    const auto bare = std::get<CliOptions>(Parse({"clean"}));
    EXPECT_FALSE(bare.all.has_value());
    EXPECT_FALSE(bare.marketing.has_value());
}

// Four ways to fail: no arguments, an unknown command, an unknown flag, and a flag with no command
// before it.
TEST(CliArguments, BadInputIsAUsageError) {
    for (const auto& args : std::vector<std::vector<const char*>>{
             {}, {"purge"}, {"preview", "--everything"}, {"--all"}}) {
        EXPECT_TRUE(std::holds_alternative<UsageError>(Parse(args)));
    }
}

// A record is site, name and value joined by FieldSeparator. The tab form escapes only backslash,
// tab, CR and LF, so the quote stays raw. The JSON form escapes the quote and writes the tab as
// \t.
TEST(CliFormat, EscapesTabLinesAndJson) {
    const std::string record =
        std::string("a.example/") + FieldSeparator + "n\tx" + FieldSeparator + "v\\1\r\n\"";
    EXPECT_EQ(FormatRecord(record, false), "a.example/\tn\\tx\tv\\\\1\\r\\n\"");
    EXPECT_EQ(FormatRecord(record, true),
              R"({"site":"a.example/","name":"n\tx","value":"v\\1\r\n\""})");
    // An empty value, a separator inside the value, and bytes that are not UTF-8.
    EXPECT_EQ(FormatRecord(std::string("s") + FieldSeparator + "n" + FieldSeparator, false),
              "s\tn\t");
    EXPECT_EQ(FormatRecord(std::string("s") + FieldSeparator + "n" + FieldSeparator + "a" +
                               FieldSeparator + "b",
                           true),
              R"({"site":"s","name":"n","value":"a\u001cb"})");
    EXPECT_EQ(FormatRecord(
                  std::string("s") + FieldSeparator + "n" + FieldSeparator + "\xc3\xa9\xff", true),
              "{\"site\":\"s\",\"name\":\"n\",\"value\":\"\xc3\xa9\\u00ff\"}");
}

// A tab line spelt out byte by byte: the first two separators become tabs, the four special
// bytes are escaped, a record short of separators ends in tabs.
std::string PlainTabLine(std::string_view record) {
    std::string line;
    int tabs = 0;
    for (const char c : record) {
        // A third or later separator is copied as a raw byte, matching a value that holds a
        // separator.
        if (c == FieldSeparator && tabs < 2) {
            line += '\t';
            ++tabs;
        } else if (c == '\\' || c == '\t' || c == '\r' || c == '\n') {
            line += '\\';
            line += c == '\\' ? '\\' : c == '\t' ? 't' : c == '\r' ? 'r' : 'n';
        } else {
            line += c;
        }
    }
    // Pads to two tabs in all. For example, "ab" becomes "ab" plus two tabs, and a record with one
    // separator gets one trailing tab.
    return line + std::string(2 - std::min(tabs, 2), '\t');
}

// Records are looked at many bytes at a time: each byte that matters is put at every place of
// records of every length up to a few such blocks, and records with fewer separators.
TEST(CliFormat, TabLineIsTheSameWhereverTheSpecialBytesFall) {
    // Lengths 0 to 40 cover short records and several blocks' worth of bytes.
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string plain;
        for (std::size_t i = 0; i < length; ++i) {
            plain += static_cast<char>('a' + i % 26);
        }
        std::vector<std::string> records{plain};
        if (length >= 3) {
            std::string separated = plain;
            // The two separators fall at length/3 and 2*length/3. For length 9 that is positions 3
            // and 6; for length 3 it is 1 and 2, still distinct.
            separated[length / 3] = FieldSeparator;
            separated[2 * length / 3] = FieldSeparator;
            records.push_back(separated);
        }
        for (const std::string& base : records) {
            EXPECT_EQ(FormatRecord(base, false), PlainTabLine(base)) << "length " << length;
            for (std::size_t at = 0; at < length; ++at) {
                // The separator and the two control bytes need no escaping, while the other four
                // do. Each one is tried at every position of each record.
                for (const char special :
                     {'\\', '\t', '\r', '\n', FieldSeparator, '\x01', '\x1b'}) {
                    std::string record = base;
                    record[at] = special;
                    EXPECT_EQ(FormatRecord(record, false), PlainTabLine(record))
                        << "length " << length << ", byte " << int(special) << " at " << at;
                }
            }
        }
    }
    // Appended to what the line already holds.
    std::string line = "kept";
    // The formatted record is added after "kept" rather than replacing it. The backslash in the
    // name is doubled.
    AppendFormattedRecord(line, std::string("s") + FieldSeparator + "n\\" + FieldSeparator + "v",
                          false);
    EXPECT_EQ(line, "kepts\tn\\\\\tv");
}

// The shell command that runs the real program with its own home and configuration folders.
std::string CliCommand(const TempDir& home, const TempDir& config, const std::string& args,
                       const std::string& outFile, const std::string& errFile) {
    // HOME and XDG_DATA_HOME point into home, while XDG_CONFIG_HOME points into the separate
    // config folder. Cookies and lists therefore live in home, and the registry lives in config.
    // TARVIK_CLI_PATH is joined as a string literal.
    return "env HOME='" + home.path() + "' XDG_DATA_HOME='" + home.path() +
           ".local/share' XDG_CONFIG_HOME='" + config.path() + "' " TARVIK_CLI_PATH " " + args +
           " >'" + outFile + "' 2>'" + errFile + "'";
}

class CliRun : public ::testing::Test {
protected:
    // Returns the exit code, or -1 when the program ended without a normal exit, for example on a
    // signal. The out and err files are overwritten on every run.
    int Run(const std::string& args) {
        const int status =
            std::system(CliCommand(home, config, args, home.file("out"), home.file("err")).c_str());
        out = ReadFile(home.file("out"));
        err = ReadFile(home.file("err"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Reopens the registry file on each call, so reads see whatever the program last wrote there.
    std::shared_ptr<RegistryStore> Registry() {
        return OpenRegistryFile(config.file("TheTarvikProject/registry.reg"));
    }
    void Store(const std::string& name, const RegistryValue& value) {
        Registry()->Transact(kProgramKey, true, [&](RegistryKey& key) { key.Set(name, value); });
    }
    std::optional<RegistryValue> Stored(const std::string& name) {
        return Registry()->Read(kProgramKey, name);
    }

    TempDir home;
    TempDir config;
    std::string out;
    std::string err;
};

// Cookies use the seven tab-separated fields. The custom blacklist entry, stored with a CRLF
// ending, matches the ".ads" site key. The program prints site keys with a trailing slash.
TEST_F(CliRun, PreviewListsAndCleanRemoves) {
    const std::string cookies =
        ".ads.example\tTRUE\t/\tFALSE\t0\tid\t42\n"
        "keep.example\tFALSE\t/\tFALSE\t0\tk\tv\n";
    WriteFile(home.file(".mozilla/firefox/p/cookies.txt"), cookies);
    WriteFile(home.file(".local/share/TheTarvikProject/CustomBlacklist.txt"), "^\\.ads\r\n");

    ASSERT_EQ(Run("preview --lists"), 0) << err;
    EXPECT_EQ(out, ".ads.example/\tid\t42\n");
    // A preview lists what it would remove but leaves the cookie file untouched.
    EXPECT_EQ(ReadFile(home.file(".mozilla/firefox/p/cookies.txt")), cookies);

    ASSERT_EQ(Run("clean --lists"), 0) << err;
    EXPECT_EQ(out, "1 cookies removed\n");
    // The kept line is written back with a CRLF ending.
    EXPECT_EQ(ReadFile(home.file(".mozilla/firefox/p/cookies.txt")),
              "keep.example\tFALSE\t/\tFALSE\t0\tk\tv\r\n");

    // Without options the form defaults hold: every cookie goes.
    ASSERT_EQ(Run("clean"), 0) << err;
    EXPECT_EQ(out, "1 cookies removed\n");

    // Each deleting sweep adds to the counter; a preview does not.
    EXPECT_EQ(Stored("CookieCount")->data, RegistryValue::Dword(2).data);
}

// With both stored settings at 0 and no custom lists, a preview finds nothing. Passing --marketing
// overrides the stored value, so the marketing blacklist entry "ads" picks out ads.example.
TEST_F(CliRun, OptionsNotGivenComeFromTheStoredSettings) {
    WriteFile(home.file(".mozilla/p/cookies.txt"),
              "ads.example\tFALSE\t/\tFALSE\t0\tn\tv\n"
              "keep.example\tFALSE\t/\tFALSE\t0\tk\tv\n");
    WriteFile(home.file(".local/share/TheTarvikProject/MarketingBlacklist.txt"), "ads");
    Store("DeleteAllCookies", RegistryValue::Dword(0));
    Store("DeleteMarketingCookies", RegistryValue::Dword(0));

    ASSERT_EQ(Run("preview"), 0) << err;
    EXPECT_EQ(out, "");
    ASSERT_EQ(Run("preview --marketing"), 0) << err;
    EXPECT_EQ(out, "ads.example\tn\tv\n");
    // A stored value of the wrong type falls back to the form default.
    Store("DeleteAllCookies", RegistryValue::Text("0"));
    ASSERT_EQ(Run("preview"), 0) << err;
    EXPECT_EQ(out, "ads.example\tn\tv\nkeep.example\tk\tv\n");
}

TEST_F(CliRun, ErrorsAndUsageHaveTheirExitStatus) {
    WriteFile(home.file(".mozilla/p/cookies.txt"), "a.example\tFALSE\t/\tFALSE\t0\tn\tv\n");
    WriteFile(home.file(".local/share/TheTarvikProject/CustomBlacklist.txt"), "\r\n");
    // Cookie files keep verdict failures to themselves and the URL cache is empty here, so an
    // empty first entry leaves every cookie and the sweep succeeds.
    EXPECT_EQ(Run("preview --lists"), 0) << err;
    EXPECT_EQ(out, "");

    // A usage error exits with status 2 and prints usage text on stderr.
    EXPECT_EQ(Run("preview --bogus"), 2);
    EXPECT_NE(err.find("usage"), std::string::npos);

    // A folder in place of the list file makes the read fail. That exits with status 1 and an
    // error naming the file.
    std::filesystem::remove(home.file(".local/share/TheTarvikProject/CustomBlacklist.txt"));
    std::filesystem::create_directory(
        home.file(".local/share/TheTarvikProject/CustomBlacklist.txt"));
    EXPECT_EQ(Run("preview --lists"), 1);
    EXPECT_NE(err.find("CustomBlacklist.txt"), std::string::npos) << err;
}

TEST_F(CliRun, DataFolderThatCannotBeCreatedEndsWithTheBox) {
    // A plain file where the data folder belongs stops the program with status 1.
    WriteFile(home.file(".local/share/TheTarvikProject"), "a file in the way");
    EXPECT_EQ(Run("preview"), 1);
    EXPECT_NE(err.find("Could not create application data directory."), std::string::npos) << err;
}

class CliUpdate : public CliRun {
protected:
    // The server serves the lists folder, keeps a log, and reports 4711 as its counter and "Hello"
    // as its message. Storing its URL as ProjectServer makes the program contact this server.
    void StartServer() {
        std::filesystem::create_directories(lists.file("x"));
        WriteFile(lists.file("MarketingBlackList.txt"), "^ads\\.\n");
        WriteFile(lists.file("RegistryWhiteList.txt"), "bank\r\n");
        server = std::make_unique<test::ProjectServerProcess>(
            TARVIK_PROJECT_SERVER,
            std::vector<std::string>{"--lists", lists.path(), "--log", lists.file("log"),
                                     "--counter", "4711", "--motd", "Hello"});
        ASSERT_TRUE(server->started());
        ASSERT_NE(server->port(), 0);
        Store("ProjectServer", RegistryValue::Text(server->url()));
    }

    // The counts the server has been told, in order.
    std::vector<long> Reported() {
        std::vector<long> counts;
        const std::string log = test::Exists(lists.file("log")) ? ReadFile(lists.file("log")) : "";
        const std::regex report("mycookies=([0-9]+)");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), report);
             it != std::sregex_iterator(); ++it) {
            counts.push_back(std::stol((*it)[1]));
        }
        return counts;
    }

    TempDir lists;
    std::unique_ptr<test::ProjectServerProcess> server;
};

// The stored count of 7 is reported and then reset to 0. noMOTD set to 0 lets the message print.
// The downloaded lists are copied byte for byte, CRLF endings included.
TEST_F(CliUpdate, ReportsResetsStoresListsAndShowsTheCounter) {
    StartServer();
    Store("CookieCount", RegistryValue::Dword(7));
    Store("noMOTD", RegistryValue::Dword(0));

    ASSERT_EQ(Run("update"), 0) << err;
    EXPECT_EQ(out, "4711 people are free again!\nHello\n");
    EXPECT_EQ(Reported(), std::vector<long>{7});
    EXPECT_EQ(Stored("CookieCount")->data, RegistryValue::Dword(0).data);
    const std::string data = home.file(".local/share/TheTarvikProject/");
    EXPECT_EQ(ReadFile(data + "MarketingBlackList.txt"), "^ads\\.\n");
    EXPECT_EQ(ReadFile(data + "RegistryWhiteList.txt"), "bank\r\n");
    // Lists the server does not have are created empty.
    EXPECT_EQ(ReadFile(data + "MarketingWhiteList.txt"), "");
}

// With the server gone the update fails with status 1, and the list already present is left as it
// was.
TEST_F(CliUpdate, StoppedServerMeansNoConnectionAndListsStay) {
    const std::string data = home.file(".local/share/TheTarvikProject/");
    WriteFile(data + "MarketingBlacklist.txt", "kept\r\n");
    StartServer();
    server.reset();  // nothing listens on its port any more

    EXPECT_EQ(Run("update"), 1);
    EXPECT_EQ(out, "(no internet connection)\n");
    EXPECT_EQ(ReadFile(data + "MarketingBlacklist.txt"), "kept\r\n");
}

// Three programs share one registry each round. Six rounds of two cleans removing 15 cookies each
// make 180 in all. Every count must end up either reported to the server or still stored, so their
// sum must equal the total removed.
TEST_F(CliUpdate, ConcurrentCleansAndUpdatesLoseNoCount) {
    StartServer();
    constexpr int kRounds = 6;
    constexpr int kCookies = 15;
    TempDir first;
    TempDir second;
    long removed = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::string cookies;
        for (int i = 0; i < kCookies; ++i) {
            cookies += "site" + std::to_string(i) + ".example\tFALSE\t/\tFALSE\t0\tn\tv\n";
        }
        WriteFile(first.file(".mozilla/p/cookies.txt"), cookies);
        WriteFile(second.file(".mozilla/p/cookies.txt"), cookies);
        // Two cleans of their own homes and one update, all on the same settings, at once.
        const std::string command =
            "(" + CliCommand(first, config, "clean --all", first.file("out"), first.file("err")) +
            ") & (" +
            CliCommand(second, config, "clean --all", second.file("out"), second.file("err")) +
            ") & (" + CliCommand(home, config, "update", home.file("out"), home.file("err")) +
            "); wait";
        // A plain wait returns 0, so this status does not show how the cleans ended; checking each
        // clean's output below does.
        ASSERT_EQ(std::system(command.c_str()), 0);
        for (const TempDir* dir : {&first, &second}) {
            const std::string said = ReadFile(dir->file("out"));
            ASSERT_EQ(said, std::to_string(kCookies) + " cookies removed\n")
                << ReadFile(dir->file("err"));
            removed += kCookies;
        }
    }
    long reported = 0;
    for (const long count : Reported()) {
        reported += count;
    }
    const auto left = Stored("CookieCount");
    ASSERT_TRUE(left.has_value());
    std::uint32_t stored = 0;
    // Reads the first four bytes of the stored DWORD as a host-order integer.
    std::memcpy(&stored, left->data.data(), sizeof stored);
    EXPECT_EQ(reported + static_cast<long>(stored), removed);
}

}  // namespace
}  // namespace tarvik
