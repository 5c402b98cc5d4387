/*
 * Table cases pin down IsCookieToDelete: the whitelist wins over the blacklist, matching is
 * case-sensitive unless "(?i)", and only each entry's first match counts. Further tests fix when
 * empty or faulty entries throw PatternError, and how MakeCookieRecord joins its fields.
 */
#include <gtest/gtest.h>

#include "CookieCleaning.h"
#include "PatternMatcher.h"

namespace tarvik {
namespace {

// One parameter row: lists, key and the expected answer, where true means the list verdict returns
// true.
struct VerdictCase {
    const char* name;
    TStringList whitelist;
    TStringList blacklist;
    std::string siteKey;
    bool taken;
};

class VerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictTest, DecidesAsTheListsSay) {
    const VerdictCase& c = GetParam();
    PatternMatcher matcher;
    EXPECT_EQ(IsCookieToDelete(c.siteKey, c.whitelist, c.blacklist, matcher), c.taken);
}

// The lambda names each instance after its case, so every name must be a valid, unique test-name
// suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerdictTest,
    ::testing::Values(
        VerdictCase{"WhitelistWinsOverBlacklist", {"example"}, {"example"}, "ads.example/", false},
        VerdictCase{"BlacklistTakes", {"bank"}, {"ads"}, "ads.example/", true},
        VerdictCase{"UnlistedSiteStays", {}, {"tracker"}, "shop.example/", false},
        VerdictCase{"CaseSensitive", {}, {"Tracker"}, "tracker.example/", false},
        VerdictCase{"InlineCaseless", {}, {"(?i)Tracker"}, "tracker.example/", true},
        VerdictCase{"AnchoredAtStart", {}, {"^ads"}, "ads.example/", true},
        VerdictCase{"AnchorMissesInside", {}, {"^ads"}, "cdn.ads.example/", false},
        VerdictCase{"UnanchoredInside", {}, {"ads"}, "cdn.ads.example/", true},
        // Only the first match counts, and 'x*' first matches the empty text before 'a'.
        VerdictCase{"EmptyFirstMatchDecidesNothing", {}, {"x*"}, "ads.x/", false},
        VerdictCase{"EmptyFirstWhitelistMatchDoesNotSave", {"x*"}, {"ads"}, "ads.x/", true},
        VerdictCase{"EmptyKeyStays", {}, {".*", "a*"}, "", false},
        VerdictCase{"EmptyEntryAfterAPatternIsPassedOver", {"bank", ""}, {"ads"}, "ads.ex/", true},
        VerdictCase{"EmptyBlacklistEntryAfterWhitelist", {"bank"}, {"", "ads"}, "ads.ex/", true},
        VerdictCase{"LaterBlacklistEntryTakes", {}, {"none", "ex"}, "ads.ex/", true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(VerdictErrors, EmptyFirstEntryFailsEveryVerdict) {
    PatternMatcher matcher;
    // First whitelist entry empty: fails even for a key no list would name.
    EXPECT_THROW(IsCookieToDelete("a.example/", {"", "bank"}, {"ads"}, matcher), PatternError);
    // No whitelist: the first blacklist entry is the first tried.
    EXPECT_THROW(IsCookieToDelete("a.example/", {}, {"", "ads"}, matcher), PatternError);
    // Fails even when both the key and the only entry are empty.
    EXPECT_THROW(IsCookieToDelete("", {}, {""}, matcher), PatternError);
}

TEST(VerdictErrors, FaultyPatternFailsOnlyWhenReached) {
    PatternMatcher matcher;
    // The whitelist decides before the faulty blacklist entry is reached.
    EXPECT_FALSE(IsCookieToDelete("bank.example/", {"bank"}, {"(ads"}, matcher));
    // A try block rather than EXPECT_THROW, so the message can be checked: it ends with ")" and
    // holds " (pos ", the form ErrorPosition in the oracle comparison reads.
    try {
        IsCookieToDelete("ads.example/", {"bank"}, {"(ads"}, matcher);
        FAIL() << "expected a PatternError";
    } catch (const PatternError& error) {
        EXPECT_TRUE(std::string(error.what()).ends_with(")")) << error.what();
        EXPECT_NE(std::string(error.what()).find(" (pos "), std::string::npos) << error.what();
    }
}

TEST(CookieRecord, JoinsWithTheSeparator) {
    EXPECT_EQ(MakeCookieRecord("host.example/", "a", "1"),
              "host.example/\x1c"
              "a\x1c"
              "1");
    // An empty value leaves the record ending in the separator byte.
    EXPECT_EQ(MakeCookieRecord("h/", "n", ""), "h/\x1cn\x1c");
}

}  // namespace
}  // namespace tarvik
