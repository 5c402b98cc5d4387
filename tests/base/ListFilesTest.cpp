/*
 * Tests the list-file helpers. SplitLines and JoinLinesCrLf convert between text and a
 * TStringList. ResolveNameNoCase maps a path onto an existing file whose name differs only in
 * case. AppendListFile reads a list file into a list, and WriteListFile and WriteTextFile write
 * files back. Reading and writing both resolve the name's case, so a file stored under one
 * spelling is read and replaced under another. AppendListFile and WriteListFile throw FileError on
 * failure. WriteTextFile first reports through a FatalErrorPort and throws FatalError if the port
 * returns.
 */
#include "ListFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace tarvik {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

struct SplitCase {
    const char* name;
    std::string content;
    TStringList lines;
};

class SplitLinesTable : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesTable, SplitsAtEveryKindOfBreak) {
    EXPECT_EQ(SplitLines(GetParam().content), GetParam().lines);
}

// CR LF, a lone CR and a lone LF each end one line, so LF followed by CR counts as two breaks. A
// break at the very end adds no extra line, but text that is only a break yields one empty line.
// The text ends at the first NUL. Spaces and lines starting with '#' pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    SplitLines, SplitLinesTable,
    testing::Values(SplitCase{"CrLf", "a\r\nb\r\nc", {"a", "b", "c"}},
                    SplitCase{"CrOnly", "a\rb\rc", {"a", "b", "c"}},
                    SplitCase{"LfOnly", "a\nb\nc", {"a", "b", "c"}},
                    SplitCase{"Mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                    SplitCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
                    SplitCase{"TrailingCrLf", "a\r\nb\r\n", {"a", "b"}},
                    SplitCase{"TrailingLf", "a\nb\n", {"a", "b"}},
                    SplitCase{"TrailingCr", "a\r", {"a"}}, SplitCase{"OnlyABreak", "\r\n", {""}},
                    SplitCase{"TwoBreaks", "\n\n", {"", ""}},
                    SplitCase{"EmptyLinesKept", "a\r\n\r\nb", {"a", "", "b"}},
                    SplitCase{"Empty", "", {}},
                    SplitCase{"NulInTheMiddle", std::string("a\nb\0c\nd", 7), {"a", "b"}},
                    SplitCase{"NulAfterBreak", std::string("a\n\0b", 4), {"a"}},
                    SplitCase{"SpacesKept", " a \r\n# b  \n", {" a ", "# b  "}}),
    [](const testing::TestParamInfo<SplitCase>& p) { return p.param.name; });

TEST(SplitLines, OneMegabyteLine) {
    // A line of 1 << 20 bytes (1,048,576 x's) checks that line length has no small fixed cap.
    const std::string line(1 << 20, 'x');
    EXPECT_EQ(SplitLines(line + "\r\nend"), (TStringList{line, "end"}));
}

TEST(JoinLinesCrLf, EveryEntryEndsWithCrLf) {
    EXPECT_EQ(JoinLinesCrLf({}), "");
    EXPECT_EQ(JoinLinesCrLf({""}), "\r\n");
    // Every entry, including an empty one, gets its own CRLF, so {""} gives "\r\n" and an empty
    // list gives an empty string.
    EXPECT_EQ(JoinLinesCrLf({"a ", "", "b"}), "a \r\n\r\nb\r\n");
}

TEST(ResolveNameNoCase, ExactNameWinsThenSmallestOtherCase) {
    TempDir dir;
    EXPECT_EQ(ResolveNameNoCase(dir.file("list.txt")), dir.file("list.txt")) << "nothing there";
    WriteFile(dir.file("LIST.txt"), "");
    WriteFile(dir.file("List.txt"), "");
    // With no exact match, LIST.txt is chosen over List.txt because it is smaller byte by byte
    // ('I' sorts before 'i'). Once list.txt exists it wins. A path in a missing folder comes back
    // unchanged.
    EXPECT_EQ(ResolveNameNoCase(dir.file("list.txt")), dir.file("LIST.txt"));
    WriteFile(dir.file("list.txt"), "");
    EXPECT_EQ(ResolveNameNoCase(dir.file("list.txt")), dir.file("list.txt"));
    EXPECT_EQ(ResolveNameNoCase(dir.file("missing/list.txt")), dir.file("missing/list.txt"));
}

TEST(AppendListFile, MissingFileAddsNothing) {
    TempDir dir;
    TStringList list{"kept"};
    // A missing file is not an error and leaves the existing entries in place.
    AppendListFile(list, dir.file("CustomWhitelist.txt"));
    EXPECT_EQ(list, TStringList{"kept"});
}

TEST(AppendListFile, AppendsEntriesAfterTheExistingOnes) {
    TempDir dir;
    WriteFile(dir.file("CustomBlacklist.txt"), "ads\n\r\n^track ");
    TStringList list{"first"};
    AppendListFile(list, dir.file("CustomBlacklist.txt"));
    // "ads\n\r\n^track " splits into ads, an empty line and "^track " with its trailing space, all
    // appended after "first".
    EXPECT_EQ(list, (TStringList{"first", "ads", "", "^track "}));
}

TEST(AppendListFile, DownloadedNameIsReadUnderTheSweepsSpelling) {
    TempDir dir;
    WriteFile(dir.file("MarketingWhiteList.txt"), "good\n");
    TStringList list;
    // The file on disk is MarketingWhiteList.txt but is asked for as MarketingWhitelist.txt, so
    // reading resolves the case.
    AppendListFile(list, dir.file("MarketingWhitelist.txt"));
    EXPECT_EQ(list, TStringList{"good"});
}

TEST(AppendListFile, FolderOfThatNameIsAFileError) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("CustomWhitelist.txt"));
    TStringList list;
    try {
        AppendListFile(list, dir.file("CustomWhitelist.txt"));
        FAIL() << "expected FileError";
    } catch (const FileError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(dir.file("CustomWhitelist.txt")), std::string::npos) << message;
        // A folder where the file should be raises a FileError whose message names the path and
        // contains the system's "Is a directory" text. Nothing is appended to the list.
        EXPECT_NE(message.find("Is a directory"), std::string::npos) << message;
    }
    EXPECT_TRUE(list.empty());
}

TEST(AppendListFile, UnreadableFileIsAFileError) {
    // Root can read the file despite the mode 0 set below, so the expected error would not occur.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads files without read permission";
    }
    TempDir dir;
    WriteFile(dir.file("CustomWhitelist.txt"), "a\n");
    ASSERT_EQ(::chmod(dir.file("CustomWhitelist.txt").c_str(), 0), 0);
    TStringList list;
    EXPECT_THROW(AppendListFile(list, dir.file("CustomWhitelist.txt")), FileError);
}

TEST(WriteListFile, EveryEntryEndsWithCrLfAndTheNameIsResolved) {
    TempDir dir;
    WriteFile(dir.file("customwhitelist.txt"), "old, much longer content\n");
    WriteListFile(dir.file("CustomWhitelist.txt"), {"a", "", "b "});
    EXPECT_EQ(ReadFile(dir.file("customwhitelist.txt")), "a\r\n\r\nb \r\n");
    // The existing customwhitelist.txt, holding longer content, is overwritten under its own
    // spelling and cut down to the new content. No second file appears under the spelling that was
    // asked for.
    EXPECT_FALSE(Exists(dir.file("CustomWhitelist.txt")));

    WriteListFile(dir.file("Empty.txt"), {});
    // An empty list writes an empty file.
    EXPECT_EQ(ReadFile(dir.file("Empty.txt")), "");
}

TEST(WriteListFile, FailureIsAFileError) {
    TempDir dir;
    EXPECT_THROW(WriteListFile(dir.file("missing/CustomWhitelist.txt"), {"a"}), FileError);
}

// Records what the failure port was shown; returning from it is what a test port does.
struct RecordedBox {
    int calls = 0;
    std::string caption;
    std::string text;
    // The lambda captures this, so the box must outlive each WriteTextFile call that uses the
    // port.
    FatalErrorPort port() {
        return [this](const std::string& c, const std::string& t) {
            ++calls;
            caption = c;
            text = t;
        };
    }
};

TEST(WriteTextFile, StoresExactlyTheBytes) {
    TempDir dir;
    RecordedBox box;
    const std::string path = dir.file("MarketingBlackList.txt");
    WriteFile(path, "old line one\r\nold line two\r\n");
    WriteTextFile(path, "new\n", box.port());
    // The longer old content must be cut off, and a NUL byte inside the text is stored as it is.
    EXPECT_EQ(ReadFile(path), "new\n") << "nothing of the longer old content is left";

    const std::string withNul("a\0b\nc", 5);
    WriteTextFile(path, withNul, box.port());
    EXPECT_EQ(ReadFile(path), withNul);
    EXPECT_EQ(box.calls, 0);
}

TEST(WriteTextFile, EmptyTextKeepsAnExistingFileAndCreatesAMissingOne) {
    TempDir dir;
    RecordedBox box;
    WriteFile(dir.file("RegistryWhiteList.txt"), "kept\n");
    // Empty text leaves an existing file's content alone but still creates a missing file, empty.
    WriteTextFile(dir.file("RegistryWhiteList.txt"), "", box.port());
    EXPECT_EQ(ReadFile(dir.file("RegistryWhiteList.txt")), "kept\n");

    WriteTextFile(dir.file("RegistryBlackList.txt"), "", box.port());
    ASSERT_TRUE(Exists(dir.file("RegistryBlackList.txt")));
    EXPECT_EQ(ReadFile(dir.file("RegistryBlackList.txt")), "");
    EXPECT_EQ(box.calls, 0);
}

TEST(WriteTextFile, ReplacesTheFileUnderAnotherCase) {
    TempDir dir;
    RecordedBox box;
    WriteFile(dir.file("MarketingWhitelist.txt"), "old\n");
    // Asking for MarketingWhiteList.txt replaces the existing MarketingWhitelist.txt in place
    // instead of creating a second file.
    WriteTextFile(dir.file("MarketingWhiteList.txt"), "new\n", box.port());
    EXPECT_EQ(ReadFile(dir.file("MarketingWhitelist.txt")), "new\n");
    EXPECT_FALSE(Exists(dir.file("MarketingWhiteList.txt")));
}

TEST(WriteTextFile, FailureShowsTheBoxAndThrowsWhenThePortReturns) {
    struct Case {
        const char* name;
        const char* relative;  // below the temporary folder
        bool makeFolder;
        const char* text;
    };
    // The cases fail in three ways: no folder to write into, or a folder at the file's path with
    // text or with empty text. So even the empty-text path, which keeps existing files, must
    // report a folder in the way.
    for (const Case& c : {Case{"missing folder", "missing/MarketingWhiteList.txt", false, "x"},
                          Case{"folder named like the file", "RegistryBlackList.txt", true, "x"},
                          Case{"folder and empty text", "RegistryBlackList.txt", true, ""}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.makeFolder) {
            std::filesystem::create_directory(dir.file(c.relative));
        }
        RecordedBox box;
        // The test port returns, so WriteTextFile must throw FatalError itself after showing the
        // box once.
        EXPECT_THROW(WriteTextFile(dir.file(c.relative), c.text, box.port()), FatalError);
        EXPECT_EQ(box.calls, 1);
        EXPECT_EQ(box.caption, "Error");
        const std::string name = std::filesystem::path(c.relative).filename().string();
        const std::string start = "Writing file " + name +
                                  " failed,\r\nplease make sure you got proper "
                                  "permissions.\r\n\r\nError: ";
        // The message starts with the file name without its folder, followed by fixed CRLF text
        // ending in "Error: ", and then the file error's own message.
        ASSERT_EQ(box.text.substr(0, start.size()), start) << box.text;
        EXPECT_GT(box.text.size(), start.size()) << "the file error's message follows";
        EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
    }
}

}  // namespace
}  // namespace tarvik
