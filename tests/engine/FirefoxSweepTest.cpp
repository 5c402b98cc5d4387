/*
 * Tests SweepFirefoxCookies over cookies.txt files written into a temporary folder. The tests
 * check which tab-separated lines become records and how the site key is built, and that taken
 * lines are removed while every other line is kept and rewritten with CRLF breaks. They also check
 * that a locked profile gets the side file instead, that a preview leaves files as they are, and
 * that a pattern error abandons a file whole. A second group compares the two-thread form, driven
 * by a VerdictSource and a RecordSink, against the one-thread form.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "CookieCleaning.h"
#include "FirefoxSweep.h"
#include "PatternMatcher.h"
#include "Verdict.h"
#include "support/TempDir.h"

namespace tarvik {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Builds a seven-field line of domain, flag, path, a fixed "FALSE", a fixed expiry, name and
// value.
std::string Line(const std::string& domain, const std::string& flag, const std::string& path,
                 const std::string& name, const std::string& value) {
    return domain + "\t" + flag + "\t" + path + "\tFALSE\t2000000000\t" + name + "\t" + value;
}

class FirefoxSweepTest : public ::testing::Test {
protected:
    // A fresh PatternMatcher is made per call, so successive sweeps in one test share no matcher
    // state.
    TStringList Sweep(bool all, bool previewOnly) {
        PatternMatcher matcher;
        return SweepFirefoxCookies(dir.path(), whitelist, blacklist, matcher, all, previewOnly);
    }

    TempDir dir;
    TStringList whitelist;
    // Each test's "ads…" domains are taken by this entry, while domains such as "keep.example" and
    // "other.example" are kept.
    TStringList blacklist{"ads"};
};

// Only the exact flag "TRUE" appends the path to the domain. "FALSE" and lowercase "true" give the
// domain alone, so ".ads.example" with "/" becomes ".ads.example/".
TEST_F(FirefoxSweepTest, SiteKeyFollowsTheDomainFlag) {
    WriteFile(dir.file("p/cookies.txt"), Line(".ads.example", "TRUE", "/", "a", "1") + "\n" +
                                             Line("ads.host", "FALSE", "/x", "b", "2") + "\n" +
                                             Line("ads.lower", "true", "/y", "c", "3") + "\n");
    EXPECT_EQ(Sweep(false, true), (TStringList{MakeCookieRecord(".ads.example/", "a", "1"),
                                               MakeCookieRecord("ads.host", "b", "2"),
                                               MakeCookieRecord("ads.lower", "c", "3")}));
}

// Lines are split many bytes at a time: fields of every length put each tab at every place of
// such a block, and at the line's end; a value ends at a further tab.
TEST_F(FirefoxSweepTest, FieldsAreFoundWhereverTheirTabsFall) {
    std::string content;
    TStringList expected;
    // Each length shifts every tab by one place. For example, length 3 gives "adsddd", "/ppp",
    // "nnn" and "vvv" plus an extra "\tmore" field, and the value must stop at that tab.
    for (std::size_t length = 0; length < 40; ++length) {
        const std::string domain = "ads" + std::string(length, 'd');
        const std::string path = "/" + std::string(length % 7, 'p');
        const std::string name = std::string(length % 5, 'n');
        const std::string value = std::string(length % 19, 'v');
        const bool extra = length % 3 == 0;
        content += Line(domain, "TRUE", path, name, value) + (extra ? "\tmore\n" : "\n");
        expected.push_back(MakeCookieRecord(domain + path, name, value));
    }
    WriteFile(dir.file("p/cookies.txt"), content);
    EXPECT_EQ(Sweep(false, true), expected);
    EXPECT_EQ(Sweep(true, true), expected);  // taking all makes no site keys of its own
}

TEST_F(FirefoxSweepTest, TakesJudgedLinesAndKeepsTheRestInPlace) {
    const std::string content =
        "# Netscape HTTP Cookie File\n"
        "\n" +
        Line("ads.one", "FALSE", "/", "a", "1") + "\n" + Line("ads.two", "FALSE", "/", "b", "2") +
        "\n" +  // two in a row
        "no tab here\n"
        "\tleading tab\n" +
        Line("keep.example", "FALSE", "/", "k", "v") + "\n" +
        Line("ads.three", "FALSE", "/", "c", "") + "\n";
    WriteFile(dir.file("p/cookies.txt"), content);

    // Comment lines, blank lines, lines without a tab and a line that starts with a tab are all
    // kept. A taken line with an empty value still yields a record.
    const TStringList records = Sweep(false, false);
    EXPECT_EQ(records, (TStringList{MakeCookieRecord("ads.one", "a", "1"),
                                    MakeCookieRecord("ads.two", "b", "2"),
                                    MakeCookieRecord("ads.three", "c", "")}));
    // The rewritten file drops the three taken lines, keeps all others in order, and replaces each
    // LF with CRLF.
    EXPECT_EQ(ReadFile(dir.file("p/cookies.txt")),
              "# Netscape HTTP Cookie File\r\n\r\nno tab here\r\n\tleading tab\r\n" +
                  Line("keep.example", "FALSE", "/", "k", "v") + "\r\n");
}

// Taking all removes only the cookie line; the comment, the blank line and "plain" stay.
TEST_F(FirefoxSweepTest, AllKeepsCommentsAndBlankLines) {
    WriteFile(dir.file("p/cookies.txt"),
              "# comment\n\n" + Line("a.example", "FALSE", "/", "a", "1") + "\nplain\n");
    EXPECT_EQ(Sweep(true, false).size(), 1u);
    EXPECT_EQ(ReadFile(dir.file("p/cookies.txt")), "# comment\r\n\r\nplain\r\n");
}

// A file is rewritten even when nothing in it is taken, which converts its breaks to CRLF.
TEST_F(FirefoxSweepTest, FileWithNothingTakenIsWrittenWithCrLf) {
    WriteFile(dir.file("p/cookies.txt"), Line("keep.example", "FALSE", "/", "k", "v") + "\n");
    EXPECT_TRUE(Sweep(false, false).empty());
    EXPECT_EQ(ReadFile(dir.file("p/cookies.txt")),
              Line("keep.example", "FALSE", "/", "k", "v") + "\r\n");
}

TEST_F(FirefoxSweepTest, PreviewChangesNothingAndReportsTheSame) {
    const std::string content = Line("ads.one", "FALSE", "/", "a", "1") + "\n";
    WriteFile(dir.file("p/cookies.txt"), content);
    // Profile q is locked, so a real clean would write its side file; the preview must create
    // none.
    WriteFile(dir.file("q/parent.lock"), "");
    WriteFile(dir.file("q/cookies.txt"), content);

    const TStringList preview = Sweep(false, true);
    EXPECT_EQ(ReadFile(dir.file("p/cookies.txt")), content);
    EXPECT_FALSE(Exists(dir.file("q/mrv-cookies-changed")));
    // A clean of the same files reports the same records the preview did.
    EXPECT_EQ(preview, Sweep(false, false));
}

TEST_F(FirefoxSweepTest, LockedProfileGetsTheSideFile) {
    const std::string content = Line("ads.one", "FALSE", "/", "a", "1") + "\n" +
                                Line("keep.example", "FALSE", "/", "k", "v") + "\n";
    WriteFile(dir.file("p/cookies.txt"), content);
    WriteFile(dir.file("p/parent.lock"), "");

    EXPECT_EQ(Sweep(false, false), (TStringList{MakeCookieRecord("ads.one", "a", "1")}));
    // A locked profile's cookies.txt is left byte for byte, and the lines to keep go to
    // mrv-cookies-changed with CRLF breaks.
    EXPECT_EQ(ReadFile(dir.file("p/cookies.txt")), content);
    EXPECT_EQ(ReadFile(dir.file("p/mrv-cookies-changed")),
              Line("keep.example", "FALSE", "/", "k", "v") + "\r\n");
}

TEST_F(FirefoxSweepTest, FindsNestedFilesOnlyByTheExactName) {
    // The deep file has no final line break and is still read.
    WriteFile(dir.file("a/b/c/d/e/cookies.txt"), Line("ads.deep", "FALSE", "/", "d", "1"));
    WriteFile(dir.file("x/Cookies.txt"), Line("ads.upper", "FALSE", "/", "u", "1"));
    std::filesystem::create_directories(dir.file("y/cookies.txt"));  // a folder of that name
    // "Cookies.txt" is skipped because the name is compared exactly, and a folder named
    // cookies.txt is skipped too.
    EXPECT_EQ(Sweep(false, false), (TStringList{MakeCookieRecord("ads.deep", "d", "1")}));
}

// Lines shorter than a block of bytes looked at together, with all their fields or fewer.
TEST_F(FirefoxSweepTest, ShortLineTakesMissingFieldsAsEmpty) {
    // Missing fields read as empty. "ads.one\tTRUE" has no path, so the key is "ads.one";
    // "ads\tF\t/\tF\t0\tn" has no value; in the last line the empty name stays empty and "w" is
    // ignored.
    WriteFile(dir.file("p/cookies.txt"),
              "ads.one\tTRUE\n"
              "ads\tTRUE\t/p\n"
              "ads\tF\t/\tF\t0\tn\n"
              "ads\tF\t/\tF\t0\tn\tv\n"
              "ads\tTRUE\t/\t\t\t\tv\tw\n");
    const TStringList expected{MakeCookieRecord("ads.one", "", ""),
                               MakeCookieRecord("ads/p", "", ""), MakeCookieRecord("ads", "n", ""),
                               MakeCookieRecord("ads", "n", "v"),
                               MakeCookieRecord("ads/", "", "v")};
    // Every line is an "ads" line, so taking all and judging by the lists give the same records.
    EXPECT_EQ(Sweep(true, true), expected);
    EXPECT_EQ(Sweep(false, false), expected);
    // All lines were taken, so the file is left empty.
    EXPECT_EQ(ReadFile(dir.file("p/cookies.txt")), "");
}

TEST_F(FirefoxSweepTest, PatternErrorAbandonsEachFileUntouched) {
    const std::string content = Line("ads.one", "FALSE", "/", "a", "1") + "\n";
    WriteFile(dir.file("p/cookies.txt"), content);
    WriteFile(dir.file("q/cookies.txt"), content);
    blacklist = {""};  // an empty first entry fails every verdict
    // The error abandons each file on its own without throwing, so both files stay as they were
    // and nothing is reported.
    EXPECT_TRUE(Sweep(false, false).empty());
    EXPECT_EQ(ReadFile(dir.file("p/cookies.txt")), content);
    EXPECT_EQ(ReadFile(dir.file("q/cookies.txt")), content);
}

TEST_F(FirefoxSweepTest, FileAbandonedHalfwayCountsNothingButPreviewListsWhatItSaw) {
    // The first line is taken before the faulty pattern is reached by the second one.
    const std::string content = Line("ads.one", "FALSE", "/", "a", "1") + "\n" +
                                Line("other.example", "FALSE", "/", "b", "2") + "\n";
    WriteFile(dir.file("p/cookies.txt"), content);
    blacklist = {"ads", "("};
    // The preview still lists what it saw before the error, but the clean counts nothing and
    // leaves the file whole.
    EXPECT_EQ(Sweep(false, true), (TStringList{MakeCookieRecord("ads.one", "a", "1")}));
    EXPECT_TRUE(Sweep(false, false).empty());
    EXPECT_EQ(ReadFile(dir.file("p/cookies.txt")), content);
}

TEST_F(FirefoxSweepTest, LongFileIsAnsweredAndKeptInLineOrder) {
    // More lines than the sweep reads ahead, with every kind of line break and repeated keys,
    // and more kept ones than a piece of the new file holds.
    const char* breaks[] = {"\n", "\r\n", "\r"};
    std::string content = "# Netscape HTTP Cookie File\n";
    std::string kept = "# Netscape HTTP Cookie File\r\n";
    TStringList expected;
    // Break styles rotate through LF, CRLF and a lone CR, so a lone CR must also end a line.
    for (int i = 0; i < 4000; ++i) {
        const std::string n = std::to_string(i);
        // For example, i = 3 gives "ads3.example", which is taken, and i = 4 gives
        // "keep4.example", which is kept. Only seven site names of each kind recur across the 4000
        // lines.
        const std::string site = (i % 3 == 0 ? "ads" : "keep") + std::to_string(i % 7) + ".example";
        content += Line(site, "FALSE", "/", "n" + n, "v") + breaks[i % 3];
        if (i % 3 == 0) {
            expected.push_back(MakeCookieRecord(site, "n" + n, "v"));
        } else {
            kept += Line(site, "FALSE", "/", "n" + n, "v") + "\r\n";
        }
    }
    WriteFile(dir.file("p/cookies.txt"), content);
    EXPECT_EQ(Sweep(false, true), expected);
    EXPECT_EQ(Sweep(false, false), expected);
    EXPECT_EQ(ReadFile(dir.file("p/cookies.txt")), kept);
}

TEST_F(FirefoxSweepTest, ErrorFarIntoAFileStopsThePreviewThere) {
    // Taken lines pass the faulty entry by; the first other key reaches it, at line 40.
    std::string content;
    TStringList expected;
    for (int i = 0; i < 60; ++i) {
        const std::string site = i == 40 ? "other.example" : "ads" + std::to_string(i) + ".example";
        content += Line(site, "FALSE", "/", "a", "1") + "\n";
        if (i < 40) {
            expected.push_back(MakeCookieRecord(site, "a", "1"));
        }
    }
    WriteFile(dir.file("p/cookies.txt"), content);
    blacklist = {"ads", "("};
    // The preview stops at the error and lists exactly the first 40 lines.
    EXPECT_EQ(Sweep(false, true), expected);
    EXPECT_TRUE(Sweep(false, false).empty());
    EXPECT_EQ(ReadFile(dir.file("p/cookies.txt")), content);
}

// Twelve profiles; in every fourth one a key reaches the faulty entry halfway.
class TwoThreadSweepTest : public FirefoxSweepTest {
protected:
    TwoThreadSweepTest() {
        blacklist = {"ads", "("};
        for (int p = 0; p < 12; ++p) {
            std::string content;
            for (int i = 0; i < 30; ++i) {
                const bool faulty = p % 4 == 1 && i == 20;
                const std::string site =
                    faulty ? "other.example" : "ads" + std::to_string(i % 9) + ".example";
                content +=
                    Line(site, "FALSE", "/", "p" + std::to_string(p), std::to_string(i)) + "\n";
            }
            WriteFile(dir.file("p" + std::to_string(p) + "/cookies.txt"), content);
        }
    }

    std::size_t SweepOnTwo(bool previewOnly, const RecordSink& sink) {
        PatternMatcher matcher;
        // One verdict is made here and handed out by the source to every caller.
        Verdict verdict(whitelist, blacklist, matcher);
        // Small files: the second thread is asked for whatever their size.
        return SweepFirefoxCookies(
            dir.path(), [&verdict]() -> Verdict& { return verdict; }, false, previewOnly, sink, 0);
    }
};

TEST_F(TwoThreadSweepTest, ReportsFilesInOrderAsOneThreadDoes) {
    const TStringList preview = Sweep(false, true);
    TStringList records;
    const auto collect = [&records](std::string_view record) { records.emplace_back(record); };
    // The returned count equals the number of records passed to the sink.
    EXPECT_EQ(SweepOnTwo(true, collect), preview.size());
    // Records come in the same file and line order as the one-thread preview.
    EXPECT_EQ(records, preview);

    // Deleting: the files that met the faulty entry stay whole and report nothing.
    records.clear();
    SweepOnTwo(false, collect);
    // Nine whole profiles of 30 lines each are reported, and the three faulty profiles report
    // nothing.
    EXPECT_EQ(records.size(), 9u * 30u);
    for (int p = 0; p < 12; ++p) {
        const std::string content = ReadFile(dir.file("p" + std::to_string(p) + "/cookies.txt"));
        // A file ends empty exactly when its profile held no faulty line.
        EXPECT_EQ(content.empty(), p % 4 != 1) << p;
    }
}

// Making the verdict failed (it is made while the files are read): the sweep fails, on one
// thread and on two, and every file stays as it was.
TEST_F(TwoThreadSweepTest, AVerdictThatCouldNotBeMadeFailsTheSweep) {
    const std::string before = ReadFile(dir.file("p0/cookies.txt"));
    const VerdictSource failed = []() -> Verdict& { throw std::runtime_error("out of memory"); };
    // Threshold 0 uses two threads for every file, and UINTMAX_MAX keeps the sweep on one thread.
    for (const std::uintmax_t twoThreadsFrom : {std::uintmax_t{0}, UINTMAX_MAX}) {
        int delivered = 0;
        const auto count = [&delivered](std::string_view) { ++delivered; };
        EXPECT_THROW(SweepFirefoxCookies(dir.path(), failed, false, false, count, twoThreadsFrom),
                     std::runtime_error);
        // The sink is never called once making the verdict has thrown.
        EXPECT_EQ(delivered, 0);
        EXPECT_EQ(ReadFile(dir.file("p0/cookies.txt")), before);
    }
}

TEST_F(TwoThreadSweepTest, AFailingSinkEndsTheSweepOnBothThreads) {
    int delivered = 0;
    const auto failing = [&delivered](std::string_view) {
        if (++delivered == 40) {
            throw std::runtime_error("output lost");
        }
    };
    // The sink's exception ends the sweep, and neither thread delivers a record after the 40th.
    EXPECT_THROW(SweepOnTwo(true, failing), std::runtime_error);
    EXPECT_EQ(delivered, 40);
}

// Thousands of keys the verdict has not seen: once it has learnt its leads, the reader finds
// the candidate entries of the keys it meets first. Records and files end as on one thread;
// the file whose key meets the faulty entry stays whole.
TEST(TwoThreadSweepManyKeysTest, NewKeysEndAsOnOneThread) {
    // The whitelist entry "ads7" keeps some "ads" keys, "tracker\d+\." takes the "trackerN.net"
    // keys (every fifth n), and "(" is reached only by "other.example".
    const TStringList whitelist{"ads7"};
    const TStringList blacklist{"ads", "tracker\\d+\\.", "("};
    TempDir one;
    TempDir two;
    for (int p = 0; p < 4; ++p) {
        std::string content;
        for (int i = 0; i < 2500; ++i) {
            const int n = p * 2500 + i;
            const std::string site = p == 2 && i == 1800 ? "other.example"
                                     : n % 5 == 0        ? "tracker" + std::to_string(n) + ".net"
                                                         : "ads" + std::to_string(n) + ".example";
            // An even n gives the flag "TRUE", so about half the keys include one of three paths.
            content += Line(site, n % 2 == 0 ? "TRUE" : "FALSE", "/p" + std::to_string(n % 3), "c",
                            std::to_string(n)) +
                       "\n";
        }
        for (const TempDir* dir : {&one, &two}) {
            WriteFile(dir->file("p" + std::to_string(p) + "/cookies.txt"), content);
        }
    }
    // Each sweep gets its own matcher and verdict, so neither run gains from what the other has
    // learnt.
    const auto sweep = [&](const TempDir& dir, bool previewOnly, std::uintmax_t twoThreadsFrom) {
        PatternMatcher matcher;
        Verdict verdict(whitelist, blacklist, matcher);
        TStringList records;
        SweepFirefoxCookies(
            dir.path(), [&verdict]() -> Verdict& { return verdict; }, false, previewOnly,
            [&records](std::string_view record) { records.emplace_back(record); }, twoThreadsFrom);
        return records;
    };
    const TStringList preview = sweep(one, true, UINTMAX_MAX);
    EXPECT_EQ(sweep(two, true, 0), preview);
    // A clean on two threads must report the same records as a clean on one thread.
    EXPECT_EQ(sweep(two, false, 0), sweep(one, false, UINTMAX_MAX));
    for (int p = 0; p < 4; ++p) {
        const std::string file = "p" + std::to_string(p) + "/cookies.txt";
        EXPECT_EQ(ReadFile(two.file(file)), ReadFile(one.file(file))) << file;
    }
    // Every line is longer than 30 bytes, so p2 keeps all 2500 lines after its key met the faulty
    // entry.
    EXPECT_GT(ReadFile(two.file("p2/cookies.txt")).size(), 2500u * 30u);
}

TEST_F(FirefoxSweepTest, FailedWriteCountsNothingAndOtherFilesGoOn) {
    const std::string content = Line("ads.one", "FALSE", "/", "a", "1") + "\n";
    WriteFile(dir.file("locked/cookies.txt"), content);
    WriteFile(dir.file("locked/parent.lock"), "");
    // The side file cannot be written where a folder holds its name.
    std::filesystem::create_directories(dir.file("locked/mrv-cookies-changed/x"));
    WriteFile(dir.file("open/cookies.txt"), content);

    EXPECT_EQ(Sweep(false, false), (TStringList{MakeCookieRecord("ads.one", "a", "1")}));
    // The unlocked profile is still cleaned even though the locked one failed.
    EXPECT_EQ(ReadFile(dir.file("open/cookies.txt")), "");
    EXPECT_EQ(ReadFile(dir.file("locked/cookies.txt")), content);
}

TEST_F(FirefoxSweepTest, UnreadableFileDoesNotStopTheOthers) {
    WriteFile(dir.file("a/cookies.txt"), Line("ads.one", "FALSE", "/", "a", "1") + "\n");
    // A dangling link named cookies.txt cannot be opened.
    std::filesystem::create_directories(dir.file("b"));
    // The sweep reads past the file it cannot open and still reports the good one.
    std::filesystem::create_symlink(dir.file("b/missing"), dir.file("b/cookies.txt"));
    EXPECT_EQ(Sweep(false, false), (TStringList{MakeCookieRecord("ads.one", "a", "1")}));
}

TEST_F(FirefoxSweepTest, NoRootNoRecords) {
    PatternMatcher matcher;
    // A missing root and an empty path both give no records rather than an error.
    EXPECT_TRUE(SweepFirefoxCookies(dir.file("none/"), {}, {}, matcher, true, false).empty());
    EXPECT_TRUE(SweepFirefoxCookies("", {}, {}, matcher, true, false).empty());
}

}  // namespace
}  // namespace tarvik
