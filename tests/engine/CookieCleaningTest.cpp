/*
 * Tests the cleaning driver, with two FakeStore objects standing in for the URL-cache store and
 * the Firefox store. Each test writes list files into a temporary folder, then calls CleanCookies,
 * DeleteCookies or PreviewCookies. Those calls read the lists and pass them to each store in turn.
 * The fakes record the lists and flags they were given, which is what most checks compare against.
 */
#include <gtest/gtest.h>

#include <functional>

#include "CookieCleaning.h"
#include "ListFiles.h"
#include "PatternMatcher.h"
#include "support/TempDir.h"

namespace tarvik {
namespace {

using test::TempDir;
using test::WriteFile;

// A store that judges a fixed set of site keys and remembers what the driver gave it.
class FakeStore : public CookieStore {
public:
    explicit FakeStore(TStringList keys) : keys_(std::move(keys)) {}

    // Records its arguments, then returns a record with name "n" and value "v" for each key. A key
    // is included when all is set, or when IsCookieToDelete judges it against the given lists.
    TStringList Sweep(const TStringList& whitelist, const TStringList& blacklist,
                      PatternMatcher& matcher, bool all, bool previewOnly) override {
        ++calls;
        seenWhitelist = whitelist;
        seenBlacklist = blacklist;
        seenAll = all;
        seenPreview = previewOnly;
        TStringList records;
        for (const std::string& key : keys_) {
            if (all || IsCookieToDelete(key, whitelist, blacklist, matcher)) {
                records.push_back(MakeCookieRecord(key, "n", "v"));
            }
        }
        return records;
    }

    int calls = 0;
    TStringList seenWhitelist;
    TStringList seenBlacklist;
    bool seenAll = false;
    bool seenPreview = false;

private:
    TStringList keys_;
};

class CookieCleaningTest : public ::testing::Test {
protected:
    void WriteList(const std::string& name, std::string_view content) {
        WriteFile(dir.file(name), content);
    }
    // Passes the list folder, then the URL-cache store, then the Firefox store.
    SweepSources Sources() { return SweepSources{dir.path(), &ie, &firefox}; }

    TempDir dir;
    FakeStore ie{{"ie.ads.example/"}};
    FakeStore firefox{{"ff.ads.example/", "keep.example/"}};
};

// The two flags after the sources choose the marketing and registry lists, while custom lists are
// always read. Whitelist and blacklist are filled in the order custom, marketing, registry. LF and
// CRLF endings are both stripped, and the file name's letter case does not matter.
TEST_F(CookieCleaningTest, ReadsListsInOrderOfTheOptions) {
    WriteList("CustomWhitelist.txt", "cw\r\n");
    WriteList("CustomBlacklist.txt", "cb\n");
    WriteList("MarketingWhiteList.txt", "mw");  // as the download names it
    WriteList("MarketingBlacklist.txt", "mb");
    WriteList("RegistryWhitelist.txt", "rw");
    WriteList("RegistryBlacklist.txt", "rb");

    CleanCookies(Sources(), true, true, false, true);
    EXPECT_EQ(ie.seenWhitelist, (TStringList{"cw", "mw", "rw"}));
    EXPECT_EQ(ie.seenBlacklist, (TStringList{"cb", "mb", "rb"}));

    CleanCookies(Sources(), false, true, false, true);
    EXPECT_EQ(firefox.seenWhitelist, (TStringList{"cw", "rw"}));
    EXPECT_EQ(firefox.seenBlacklist, (TStringList{"cb", "rb"}));

    CleanCookies(Sources(), true, false, false, true);
    EXPECT_EQ(firefox.seenBlacklist, (TStringList{"cb", "mb"}));
}

// Because all opens no list, a folder standing in for a list and an unparsable "(" cause no
// failure. The result is 3 records: one from the first store and two from the second.
TEST_F(CookieCleaningTest, AllOpensNoListAndTakesEverything) {
    // A list that could not be read would fail the sweep if it were opened.
    std::filesystem::create_directory(dir.file("CustomWhitelist.txt"));
    WriteList("MarketingBlacklist.txt", "(");
    const TStringList records = CleanCookies(Sources(), true, true, true, false);
    EXPECT_EQ(records.size(), 3u);
    EXPECT_TRUE(ie.seenWhitelist.empty());
    EXPECT_TRUE(ie.seenBlacklist.empty());
    EXPECT_TRUE(ie.seenAll);
}

// The blacklist entry "ads" matches both ads keys but not keep.example. The first store's record
// comes first.
TEST_F(CookieCleaningTest, UrlCacheRecordsComeFirst) {
    WriteList("CustomBlacklist.txt", "ads");
    const TStringList records = CleanCookies(Sources(), false, false, false, false);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], MakeCookieRecord("ie.ads.example/", "n", "v"));
    EXPECT_EQ(records[1], MakeCookieRecord("ff.ads.example/", "n", "v"));
    EXPECT_FALSE(ie.seenPreview);
}

// With no list files nothing is deleted, yet each store is still swept once.
TEST_F(CookieCleaningTest, NoListsLetEveryCookieStay) {
    EXPECT_EQ(DeleteCookies(Sources(), true, true, false), 0);
    EXPECT_EQ(firefox.calls, 1);  // the stores are still visited
}

// With marketing off the marketing blacklist is never read, so 0 cookies go. With it on, the two
// ads keys go.
TEST_F(CookieCleaningTest, MarketingOffIgnoresMarketingFiles) {
    WriteList("MarketingBlacklist.txt", "ads");
    EXPECT_EQ(DeleteCookies(Sources(), false, true, false), 0);
    EXPECT_EQ(DeleteCookies(Sources(), true, true, false), 2);
}

TEST_F(CookieCleaningTest, PreviewPassesPreviewToStores) {
    WriteList("CustomBlacklist.txt", "ads");
    const TStringList preview = PreviewCookies(Sources(), false, false, false);
    EXPECT_TRUE(ie.seenPreview);
    EXPECT_TRUE(firefox.seenPreview);
    EXPECT_EQ(preview, CleanCookies(Sources(), false, false, false, false));
}

// All lists are read before any store is visited, so a read failure leaves both stores untouched.
TEST_F(CookieCleaningTest, UnreadableListFailsBeforeAnyStore) {
    std::filesystem::create_directory(dir.file("CustomBlacklist.txt"));
    EXPECT_THROW(CleanCookies(Sources(), false, false, false, false), FileError);
    EXPECT_EQ(ie.calls, 0);
    EXPECT_EQ(firefox.calls, 0);
}

// The empty first entry raises PatternError inside the first store's sweep, and the second store
// is never called.
TEST_F(CookieCleaningTest, PatternErrorInFirstStoreStopsTheSweep) {
    WriteList("CustomWhitelist.txt", "\r\nbank\r\n");  // empty first entry
    EXPECT_THROW(DeleteCookies(Sources(), false, false, false), PatternError);
    EXPECT_EQ(firefox.calls, 0);
}

}  // namespace
}  // namespace tarvik
