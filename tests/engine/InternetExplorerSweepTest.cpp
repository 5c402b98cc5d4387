/*
 * Tests SweepInternetExplorerCookies against FakeUrlCache. The tests check which cookie entries
 * are read, recorded and deleted, how cookie text splits into records, and that each run keeps the
 * probe-then-fill contract and closes every enumeration it starts. They also check CacheSiteKey
 * and CookieUrlFor, and that the fake itself refuses fills that break the contract.
 */
#include "InternetExplorerSweep.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "FakeUrlCache.h"
#include "PatternMatcher.h"

namespace tarvik {
namespace {

using test::FakeUrlCache;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// These two types mark entries that are not cookie entries, because they lack the
// COOKIE_CACHE_ENTRY bit.
constexpr std::uint32_t kNormalEntry = 0x00000001;
constexpr std::uint32_t kHistoryEntry = 0x00200000;

// Builds a record in the same site, name, value form that the sweep returns.
std::string Record(const std::string& site, const std::string& name, const std::string& value) {
    return site + FieldSeparator + name + FieldSeparator + value;
}

// Checks that no contract breach was logged and that every started enumeration was closed exactly
// once.
void ExpectContractKept(const FakeUrlCache& cache) {
    EXPECT_THAT(cache.Violations(), IsEmpty());
    EXPECT_EQ(cache.EnumerationsOpen(), 0);
    EXPECT_EQ(cache.EnumerationsClosed(), cache.EnumerationsStarted());
}

struct Lists {
    TStringList whitelist;
    TStringList blacklist;
};

TStringList Sweep(FakeUrlCache& cache, const Lists& lists, bool all, bool previewOnly) {
    PatternMatcher matcher;
    return SweepInternetExplorerCookies(cache, lists.whitelist, lists.blacklist, matcher, all,
                                        previewOnly);
}

TEST(CacheSiteKeyTest, KeyAndCookieUrlFollowTheSourceUrl) {
    struct Case {
        const char* sourceUrl;
        const char* siteKey;
        const char* cookieUrl;
    };
    const Case cases[] = {
        {"Cookie:user@host.example/path/", "host.example/path/", "http://host.example/path/"},
        {"Cookie:user@host.example/path", "host.example/path", "http://host.example/path/"},
        {"Cookie:user@host.example/", "host.example/", "http://host.example/"},
        {"Cookie:user@host.example", "host.example", "http://host.example"},
        {"Cookie:a@b@host.example/", "b@host.example/", "http://b@host.example/"},
        {"host.example/path", "host.example/path", "http://host.example/path/"},
        {"Cookie:user@", "", "http://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceUrl);
        const std::string siteKey = CacheSiteKey(c.sourceUrl);
        EXPECT_EQ(siteKey, c.siteKey);
        EXPECT_EQ(CookieUrlFor(siteKey), c.cookieUrl);
    }
}

struct CookieTextCase {
    const char* name;
    const char* text;
    std::vector<std::pair<std::string, std::string>> pairs;
};

// Names each parameter in test output by its case name instead of its bytes.
void PrintTo(const CookieTextCase& c, std::ostream* os) {
    *os << c.name;
}

class CookieTextTest : public ::testing::TestWithParam<CookieTextCase> {};

TEST_P(CookieTextTest, EachPairBecomesOneRecordUnderTheSiteKey) {
    const CookieTextCase& c = GetParam();
    FakeUrlCache cache;
    cache.AddCookieEntry("host.example/", c.text);

    TStringList expected;
    for (const auto& [name, value] : c.pairs) {
        expected.push_back(Record("host.example/", name, value));
    }
    // With all = true the lists play no part, so every pair of the text must come back, in order.
    EXPECT_EQ(Sweep(cache, {}, /*all=*/true, /*previewOnly=*/false), expected);
    EXPECT_THAT(cache.Deleted(), ElementsAre("Cookie:user@host.example/"));
    ExpectContractKept(cache);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CookieTextTest,
    ::testing::Values(CookieTextCase{"TwoPairs", "a=1; b=2", {{"a", "1"}, {"b", "2"}}},
                      CookieTextCase{"ValueKeepsFurtherEquals", "x=a=b", {{"x", "a=b"}}},
                      CookieTextCase{"PairWithoutEqualsIsAllValue", "flag", {{"", "flag"}}},
                      CookieTextCase{
                          "SemicolonWithoutSpaceSplitsNothing", "a=1;b=2", {{"a", "1;b=2"}}},
                      CookieTextCase{"TrailingDelimiterAddsNoRecord", "a=1; ", {{"a", "1"}}},
                      CookieTextCase{"EmptyValue", "a=; b=2", {{"a", ""}, {"b", "2"}}},
                      CookieTextCase{"DoubleDelimiterEnclosesAnEmptyPair",
                                     "a=1; ; b=2",
                                     {{"a", "1"}, {"", ""}, {"b", "2"}}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(InternetExplorerSweepTest, VerdictDecidesWhichCookieEntriesGo) {
    FakeUrlCache cache;
    cache.AddCookieEntry("tracker.example/", "id=1");
    cache.AddCookieEntry("keep.tracker.example/", "id=2");
    cache.AddCookieEntry("shop.example/", "id=3");

    // The whitelist entry "keep" keeps "keep.tracker.example" although "tracker" also matches it,
    // and "shop.example" matches neither list.
    EXPECT_THAT(Sweep(cache, {{"keep"}, {"tracker"}}, false, false),
                ElementsAre(Record("tracker.example/", "id", "1")));
    EXPECT_THAT(cache.Deleted(), ElementsAre("Cookie:user@tracker.example/"));
    // Entries that stay are not even read.
    EXPECT_THAT(cache.CookieUrlsAsked(), ElementsAre("http://tracker.example/"));
    ExpectContractKept(cache);
}

TEST(InternetExplorerSweepTest, EntryWithoutCookieTextIsDeletedAndAddsNothing) {
    FakeUrlCache cache;
    // Empty text makes the cookie probe report 0, so there is no fill, yet the entry is still
    // deleted.
    cache.AddCookieEntry("empty.example/", "");
    cache.AddCookieEntry("full.example/", "a=1");

    EXPECT_THAT(Sweep(cache, {}, true, false), ElementsAre(Record("full.example/", "a", "1")));
    EXPECT_THAT(cache.Deleted(),
                ElementsAre("Cookie:user@empty.example/", "Cookie:user@full.example/"));
    EXPECT_THAT(
        cache.Calls(),
        ::testing::Not(::testing::Contains("InternetGetCookieA fill http://empty.example/")));
    ExpectContractKept(cache);
}

TEST(InternetExplorerSweepTest, NonCookieEntriesAreNeverTouched) {
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "all" : "by the lists");
        FakeUrlCache cache;
        cache.AddEntry("http://tracker.example/pixel.gif", kNormalEntry);
        cache.AddEntry("Visited: user@tracker.example/", kHistoryEntry);
        // The third entry carries the cookie bit together with another bit and still counts as a
        // cookie entry. The other two lack the bit and stay even when all is true.
        cache.AddEntry("Cookie:user@tracker.example/", COOKIE_CACHE_ENTRY | kNormalEntry);
        cache.SetCookieText("http://tracker.example/", "id=1");

        EXPECT_THAT(Sweep(cache, {{}, {"tracker"}}, all, false),
                    ElementsAre(Record("tracker.example/", "id", "1")));
        EXPECT_THAT(cache.Deleted(), ElementsAre("Cookie:user@tracker.example/"));
        EXPECT_THAT(cache.Remaining(), ElementsAre("http://tracker.example/pixel.gif",
                                                   "Visited: user@tracker.example/"));
        ExpectContractKept(cache);
    }
}

// Holds a normal entry, two "ads" cookie entries, a whitelisted "bank" entry and an "ads" entry
// with empty text.
void FillMixedCache(FakeUrlCache& cache) {
    cache.AddEntry("http://ads.example/banner.js", kNormalEntry);
    cache.AddCookieEntry("ads.example/", "uid=42; seen=yes");
    cache.AddCookieEntry("ads.example/path", "p=1");
    cache.AddCookieEntry("bank.example/", "session=s");
    cache.AddCookieEntry("ads.empty.example/", "");
}

TEST(InternetExplorerSweepTest, PreviewReportsWhatACleanTakesAndDeletesNothing) {
    const Lists lists{{"bank"}, {"ads"}};
    FakeUrlCache previewed;
    FillMixedCache(previewed);
    const std::vector<std::string> before = previewed.Remaining();
    FakeUrlCache cleaned;
    FillMixedCache(cleaned);

    const TStringList preview = Sweep(previewed, lists, false, true);
    const TStringList clean = Sweep(cleaned, lists, false, false);

    EXPECT_THAT(preview, ElementsAre(Record("ads.example/", "uid", "42"),
                                     Record("ads.example/", "seen", "yes"),
                                     Record("ads.example/path", "p", "1")));
    EXPECT_EQ(preview, clean);
    EXPECT_EQ(previewed.Remaining(), before);
    EXPECT_THAT(previewed.Deleted(), IsEmpty());
    // A clean also deletes "ads.empty.example/", which gave no record.
    EXPECT_THAT(cleaned.Deleted(),
                ElementsAre("Cookie:user@ads.example/", "Cookie:user@ads.example/path",
                            "Cookie:user@ads.empty.example/"));
    ExpectContractKept(previewed);
    ExpectContractKept(cleaned);
}

TEST(InternetExplorerSweepTest, UnreadableCookieTextPassesTheEntryOverAndTheWalkGoesOn) {
    FakeUrlCache cache;
    cache.AddCookieEntry("broken.example/", "a=1");
    cache.AddCookieEntry("fine.example/", "b=2");
    // The read fails only at the fill, after its probe has reported a size.
    cache.FailCookieRead("http://broken.example/");

    EXPECT_THAT(Sweep(cache, {}, true, false), ElementsAre(Record("fine.example/", "b", "2")));
    EXPECT_THAT(cache.Deleted(), ElementsAre("Cookie:user@fine.example/"));
    // The unread entry is not deleted, and the walk moves on to the next one.
    EXPECT_THAT(cache.Remaining(), ElementsAre("Cookie:user@broken.example/"));
    ExpectContractKept(cache);
}

TEST(InternetExplorerSweepTest, FailedDeletionIsNotCountedByACleanButListedByAPreview) {
    for (const bool previewOnly : {false, true}) {
        SCOPED_TRACE(previewOnly ? "preview" : "clean");
        FakeUrlCache cache;
        cache.AddCookieEntry("stuck.example/", "a=1; b=2");
        cache.AddCookieEntry("gone.example/", "c=3");
        // A preview attempts no deletion, so the failure matters only to the clean.
        cache.FailDeletion("Cookie:user@stuck.example/");

        const TStringList records = Sweep(cache, {}, true, previewOnly);
        if (previewOnly) {
            EXPECT_THAT(records, ElementsAre(Record("stuck.example/", "a", "1"),
                                             Record("stuck.example/", "b", "2"),
                                             Record("gone.example/", "c", "3")));
        } else {
            // A clean leaves out the records of the entry it could not delete.
            EXPECT_THAT(records, ElementsAre(Record("gone.example/", "c", "3")));
            EXPECT_THAT(cache.Remaining(), ElementsAre("Cookie:user@stuck.example/"));
        }
        ExpectContractKept(cache);
    }
}

TEST(InternetExplorerSweepTest, PatternErrorLeavesAtOnceWithTheEnumerationClosed) {
    FakeUrlCache cache;
    cache.AddEntry("http://other.example/page.html", kNormalEntry);
    cache.AddCookieEntry("tracker.example/", "id=1");
    cache.AddCookieEntry("other.example/", "id=2");
    cache.AddCookieEntry("tracker.example/more", "id=3");

    // "tracker" decides the first cookie entry; the next one reaches the broken pattern.
    EXPECT_THROW(Sweep(cache, {{}, {"tracker", "("}}, false, false), PatternError);
    EXPECT_THAT(cache.Deleted(), ElementsAre("Cookie:user@tracker.example/"));
    EXPECT_THAT(cache.Remaining(),
                ElementsAre("http://other.example/page.html", "Cookie:user@other.example/",
                            "Cookie:user@tracker.example/more"));
    EXPECT_THAT(cache.CookieUrlsAsked(), ElementsAre("http://tracker.example/"));
    // The enumeration is closed before the error leaves the sweep, and that close is the final
    // call.
    EXPECT_EQ(cache.EnumerationsClosed(), 1);
    EXPECT_EQ(cache.Calls().back(), "FindCloseUrlCache");
    ExpectContractKept(cache);
}

TEST(InternetExplorerSweepTest, EveryBufferIsProbedBeforeItIsFilled) {
    FakeUrlCache cache;
    cache.AddCookieEntry("a.example/", "x=1");
    cache.AddCookieEntry("b.example/", "");

    Sweep(cache, {}, true, false);
    // The entry with empty text gets only a cookie probe. The final FindNext probe finds no entry,
    // so the walk closes without a fill.
    EXPECT_THAT(cache.Calls(), ElementsAre("FindFirstUrlCacheEntryA probe",
                                           "FindFirstUrlCacheEntryA fill Cookie:user@a.example/",
                                           "InternetGetCookieA probe http://a.example/",
                                           "InternetGetCookieA fill http://a.example/",
                                           "DeleteUrlCacheEntry Cookie:user@a.example/",
                                           "FindNextUrlCacheEntryA probe",
                                           "FindNextUrlCacheEntryA fill Cookie:user@b.example/",
                                           "InternetGetCookieA probe http://b.example/",
                                           "DeleteUrlCacheEntry Cookie:user@b.example/",
                                           "FindNextUrlCacheEntryA probe", "FindCloseUrlCache"));
    ExpectContractKept(cache);
}

TEST(InternetExplorerSweepTest, EmptyCacheStartsNoEnumeration) {
    FakeUrlCache cache;
    EXPECT_THAT(Sweep(cache, {}, true, false), IsEmpty());
    // The first probe reports size 0, so no fill, handle or close follows.
    EXPECT_THAT(cache.Calls(), ElementsAre("FindFirstUrlCacheEntryA probe"));
    EXPECT_EQ(cache.EnumerationsStarted(), 0);
    ExpectContractKept(cache);
}

TEST(InternetExplorerSweepTest, CookieSharedByTwoEntriesIsRecordedUnderEach) {
    FakeUrlCache cache;
    // Both entries map to the same site key and cookie URL, so the same cookie is read twice.
    cache.AddEntry("Cookie:alice@host.example/", COOKIE_CACHE_ENTRY);
    cache.AddEntry("Cookie:bob@host.example/", COOKIE_CACHE_ENTRY);
    cache.SetCookieText("http://host.example/", "id=1");

    // The text is recorded under each entry, and both entries are deleted.
    EXPECT_THAT(Sweep(cache, {}, true, false), ElementsAre(Record("host.example/", "id", "1"),
                                                           Record("host.example/", "id", "1")));
    EXPECT_THAT(cache.Remaining(), IsEmpty());
    ExpectContractKept(cache);
}

#ifndef _WIN32
TEST(InternetExplorerSweepTest, SystemCacheHereIsEmpty) {
    // Off Windows the system cache yields no entries.
    const std::unique_ptr<UrlCache> cache = CreateSystemUrlCache();
    PatternMatcher matcher;
    EXPECT_THAT(SweepInternetExplorerCookies(*cache, {}, {}, matcher, true, false), IsEmpty());
}
#endif

TEST(FakeUrlCacheTest, RefusesFillsThatBreakTheProbeContract) {
    FakeUrlCache cache;
    cache.AddCookieEntry("host.example/", "a=1");
    // The vector of max_align_t gives a suitably aligned buffer for CacheEntryInfo, larger than
    // the entry needs.
    std::vector<std::max_align_t> storage(16);
    auto* entry = reinterpret_cast<CacheEntryInfo*>(storage.data());

    CacheSize size = 64;
    entry->dwStructSize = size;
    EXPECT_EQ(cache.FindFirstUrlCacheEntryA(entry, &size), nullptr);  // no probe

    size = 0;
    cache.FindFirstUrlCacheEntryA(nullptr, &size);
    // Adding 8 makes the fill's size differ from the probed EntrySize, so the fill is refused.
    size += 8;
    entry->dwStructSize = size;
    EXPECT_EQ(cache.FindFirstUrlCacheEntryA(entry, &size), nullptr);  // not the probed size

    char text[8] = {};
    size = sizeof(text);
    EXPECT_FALSE(cache.InternetGetCookieA("http://host.example/", text, &size));  // no probe

    // The three breaches are the fill without a probe, the fill of the wrong size, and the cookie
    // fill without a probe.
    EXPECT_EQ(cache.Violations().size(), 3U);
    // No refused fill obtained a handle.
    EXPECT_EQ(cache.EnumerationsStarted(), 0);
}

}  // namespace
}  // namespace tarvik
