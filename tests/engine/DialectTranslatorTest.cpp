// The clauses of required texts that the translator reads off a pattern: what the verdict looks
// for in a key before it searches.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "DialectTranslator.h"

namespace tarvik {
namespace {

using Clauses = std::vector<std::vector<std::string>>;

// One parameterised case. name becomes the test's name through CaseName. In expected, a match must
// hold one text from every inner list.
struct ClauseCase {
    const char* name;
    std::string pattern;
    // Clauses are compared in order, so the one that narrows the search most must come first. For
    // example, ".com" comes before "ind".
    Clauses expected;  // most telling first
};

// Makes a failing case print its pattern rather than the raw bytes of the struct.
void PrintTo(const ClauseCase& c, std::ostream* out) {
    *out << c.pattern;
}

std::string CaseName(const ::testing::TestParamInfo<ClauseCase>& test) {
    return test.param.name;
}

class RequiredClausesCases : public ::testing::TestWithParam<ClauseCase> {};

// Parses the pattern and compares RequiredClauses of its root with the expected list, exactly and
// in order. For instance, "a.bc" yields only "bc", because a one-byte text is dropped beside a
// longer one. A run of 70 x's is cut to 64.
TEST_P(RequiredClausesCases, ReadsTheClausesOffThePattern) {
    const ClauseCase& c = GetParam();
    EXPECT_EQ(RequiredClauses(ParseDialect(c.pattern).root), c.expected) << c.pattern;
}

// The styles of the tracker lists.
INSTANTIATE_TEST_SUITE_P(
    ListStyles, RequiredClausesCases,
    ::testing::Values(
        ClauseCase{
            "RunsOnBothSidesOfAnOptionalPart", "ind[a-z0-9]{0,6}\\.com", {{".com"}, {"ind"}}},
        ClauseCase{"AlternativesJoinTheirNeighbour",
                   "^(ads|px|stats)\\..*de/",
                   {{"de/"}, {"ads.", "px.", "stats."}}},
        ClauseCase{"AlternativesSharingAPrefix",
                   "(statkilo863|statkilo863-cdn)\\.com",
                   {{"statkilo863-cdn.com", "statkilo863.com"}}},
        ClauseCase{"CaselessLettersAreLowered", "(?i)NewsMedia244", {{"newsmedia244"}}},
        ClauseCase{"StartOrDotLeavesTheShorterText",
                   "(^|\\.)kiteriver978\\.org/",
                   {{"kiteriver978.org/"}}},
        ClauseCase{"EscapedDots", "\\.golflumen\\.info", {{".golflumen.info"}}},
        ClauseCase{"AnchorHasNoWidth", "^newszeal934\\.com", {{"newszeal934.com"}}}),
    CaseName);

// Every match must hold a text of each clause, whatever the construct.
INSTANTIATE_TEST_SUITE_P(
    Constructs, RequiredClausesCases,
    ::testing::Values(
        ClauseCase{"UpperCaseLetterIsLookedForLowered", "Ads", {{"ads"}}},
        ClauseCase{"SmallClassCrossesTheRun", "[ab]c", {{"ac", "bc"}}},
        ClauseCase{"CaselessClass", "(?i)[a-c]x", {{"ax", "bx", "cx"}}},
        ClauseCase{"WideClassSaysNothing", "[a-z]+", {}},
        ClauseCase{"DotSplitsTheRun", "ads.tracker", {{"tracker"}, {"ads"}}},
        ClauseCase{"OneByteOnlyWhenNothingBetter", "a.b", {{"a"}, {"b"}}},
        ClauseCase{"OneByteLeftOutBesideLonger", "a.bc", {{"bc"}}},
        ClauseCase{"EmptyAlternativeSaysNothing", "tracker|", {}},
        ClauseCase{"ZeroWidthAlternativeSaysNothing", "tracker|\\b", {}},
        ClauseCase{"UnknownAlternativeSaysNothing", "tracker|.+", {}},
        ClauseCase{"OptionalPartSaysNothing", "(tracker)?", {}},
        ClauseCase{"OptionalPartWithItsNeighbours", "ads(tracker)?\\.", {{"ads.", "adstracker."}}},
        ClauseCase{"StarSaysNothing", "(tracker)*", {}},
        ClauseCase{"ZeroTimesLeavesTheRest", "x{0}ads", {{"ads"}}},
        ClauseCase{"CountWritesTheRunOut", "(ab){3}", {{"ababab"}}},
        ClauseCase{"AtLeastCountEndsWithTheCount", "(ab){3,}x", {{"abababx"}}},
        ClauseCase{"PlusKeepsOneRound", "(AB|cd)+ef", {{"abef", "cdef"}}},
        ClauseCase{"BackReferenceSaysNothingOfItself", "(ads)\\1", {{"ads"}}},
        ClauseCase{"AssertionsKeepNeighboursTogether", "ad\\Bs\\b", {{"ads"}}},
        ClauseCase{"BytesAboveAsciiAreNotFolded", "(?i)\\xC9t", {{"\xc9t"}}},
        ClauseCase{"LongRunIsCut", std::string(70, 'x'), {{std::string(64, 'x')}}},
        ClauseCase{"AlternativesRunOnUpToTheLongestText",
                   "(a|bc)" + std::string(61, 'x') + "y",
                   {{"a" + std::string(61, 'x') + "y", "bc" + std::string(61, 'x') + "y"}}},
        ClauseCase{"AlternativesRunningPastTheLongestText",
                   "(a|bc)" + std::string(63, 'x'),
                   {{"a" + std::string(63, 'x'), "bc" + std::string(62, 'x')},
                    {"a" + std::string(63, 'x'), "c" + std::string(63, 'x')}}}),
    CaseName);

}  // namespace
}  // namespace tarvik
