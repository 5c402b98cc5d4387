#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <vector>

#include "BaseFuncs.h"
#include "CliCommands.h"
#include "support/TempDir.h"

namespace tarvik {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::variant<CliOptions, UsageError> Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "tarvik-cli");
    return ParseCliArguments(static_cast<int>(args.size()), args.data());
}

TEST(CliArguments, FlagsSetOptionsAndTheLastOfAPairHolds) {
    const auto parsed = Parse({"preview", "--all", "--lists", "--no-marketing", "--registry",
                               "--json"});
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

TEST(CliArguments, BadInputIsAUsageError) {
    for (const auto& args : std::vector<std::vector<const char*>>{
             {}, {"purge"}, {"preview", "--everything"}, {"--all"}}) {
        EXPECT_TRUE(std::holds_alternative<UsageError>(Parse(args)));
    }
}

TEST(CliFormat, EscapesTabLinesAndJson) {
    const std::string record = std::string("a.example/") + FieldSeparator + "n\tx" +
                               FieldSeparator + "v\\1\r\n\"";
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
    EXPECT_EQ(FormatRecord(std::string("s") + FieldSeparator + "n" + FieldSeparator +
                               "\xc3\xa9\xff",
                           true),
              "{\"site\":\"s\",\"name\":\"n\",\"value\":\"\xc3\xa9\\u00ff\"}");
}

// Runs the real program with its own home folder.
class CliRun : public ::testing::Test {
protected:
    int Run(const std::string& args) {
        const std::string command = "env HOME='" + home.path() + "' XDG_DATA_HOME='" +
                                    home.path() + ".local/share' " TARVIK_CLI_PATH " " + args +
                                    " >'" + home.file("out") + "' 2>'" + home.file("err") + "'";
        const int status = std::system(command.c_str());
        out = ReadFile(home.file("out"));
        err = ReadFile(home.file("err"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempDir home;
    std::string out;
    std::string err;
};

TEST_F(CliRun, PreviewListsAndCleanRemoves) {
    const std::string cookies = ".ads.example\tTRUE\t/\tFALSE\t0\tid\t42\n"
                                "keep.example\tFALSE\t/\tFALSE\t0\tk\tv\n";
    WriteFile(home.file(".mozilla/firefox/p/cookies.txt"), cookies);
    WriteFile(home.file(".local/share/TheTarvikProject/CustomBlacklist.txt"), "^\\.ads\r\n");

    ASSERT_EQ(Run("preview --lists"), 0) << err;
    EXPECT_EQ(out, ".ads.example/\tid\t42\n");
    EXPECT_EQ(ReadFile(home.file(".mozilla/firefox/p/cookies.txt")), cookies);

    ASSERT_EQ(Run("clean --lists"), 0) << err;
    EXPECT_EQ(out, "1 cookies removed\n");
    EXPECT_EQ(ReadFile(home.file(".mozilla/firefox/p/cookies.txt")),
              "keep.example\tFALSE\t/\tFALSE\t0\tk\tv\r\n");

    // Without options the form defaults hold: every cookie goes.
    ASSERT_EQ(Run("clean"), 0) << err;
    EXPECT_EQ(out, "1 cookies removed\n");
}

TEST_F(CliRun, ErrorsAndUsageHaveTheirExitStatus) {
    WriteFile(home.file(".mozilla/p/cookies.txt"), "a.example\tFALSE\t/\tFALSE\t0\tn\tv\n");
    WriteFile(home.file(".local/share/TheTarvikProject/CustomBlacklist.txt"), "\r\n");
    // Cookie files keep verdict failures to themselves and the URL cache is empty here, so an
    // empty first entry leaves every cookie and the sweep succeeds.
    EXPECT_EQ(Run("preview --lists"), 0) << err;
    EXPECT_EQ(out, "");

    EXPECT_EQ(Run("preview --bogus"), 2);
    EXPECT_NE(err.find("usage"), std::string::npos);

    std::filesystem::remove(home.file(".local/share/TheTarvikProject/CustomBlacklist.txt"));
    std::filesystem::create_directory(home.file(".local/share/TheTarvikProject/CustomBlacklist.txt"));
    EXPECT_EQ(Run("preview --lists"), 1);
    EXPECT_NE(err.find("CustomBlacklist.txt"), std::string::npos) << err;
}

TEST_F(CliRun, DataFolderThatCannotBeCreatedEndsWithTheBox) {
    WriteFile(home.file(".local/share/TheTarvikProject"), "a file in the way");
    EXPECT_EQ(Run("preview"), 1);
    EXPECT_NE(err.find("Could not create application data directory."), std::string::npos)
        << err;
}

}  // namespace
}  // namespace tarvik
