/*
 * Checks PatternMatcher against tables of cases and against itself. Each parameterized case runs
 * one pattern over one subject through a fresh matcher and expects a match at a given position and
 * length, no match, or a PatternError whose message ends in "(pos N)". For every match, it also
 * checks that the matched text satisfies each clause from RequiredClauses. Further tests cover
 * empty and oversized patterns, runaway backtracking, repeated searches that must answer alike,
 * and matchers filled by CompileAhead, Prepare and FirstMatchOf, which must give the same matches,
 * errors and required texts as a matcher that compiles one pattern at a time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PatternMatcher.h"

namespace tarvik {
namespace {

using namespace std::string_literals;

// What FirstMatch should give: a match at (position, length), no match, or a PatternError
// whose message ends with "(pos N)".
struct Expected {
    // Kind decides which fields count: Match reads position and length, Error reads only position
    // as the N of "(pos N)", and NoMatch reads neither.
    enum class Kind { Match, NoMatch, Error };
    Kind kind;
    std::size_t position = 0;  // of the match, or N of the error
    std::size_t length = 0;
};

// At(4, 3) expects the match to start at byte 4 and span three bytes, as "ads" does in
// "cdn.ads.example/".
Expected At(std::size_t position, std::size_t length) {
    return {Expected::Kind::Match, position, length};
}
// Position and length keep their zero defaults here and are never read for this kind.
const Expected kNone{Expected::Kind::NoMatch};
// Length stays zero, since only the number in the message's suffix is compared.
Expected FailsAt(std::size_t position) {
    return {Expected::Kind::Error, position};
}

// The name becomes the test's name through CaseName, so within one instantiation it must be unique
// and made only of characters gtest accepts in a test name.
struct MatchCase {
    const char* name;
    std::string pattern;
    std::string subject;
    Expected expected;
};

std::string CaseName(const ::testing::TestParamInfo<MatchCase>& test) {
    return test.param.name;
}

class PatternMatcherCases : public ::testing::TestWithParam<MatchCase> {};

// Each case gets its own matcher, so patterns from earlier cases cannot affect what this one
// answers.
TEST_P(PatternMatcherCases, FindsTheFirstMatch) {
    const MatchCase& c = GetParam();
    PatternMatcher matcher;
    switch (c.expected.kind) {
        case Expected::Kind::Match: {
            const std::optional<PatternMatch> match = matcher.FirstMatch(c.pattern, c.subject);
            ASSERT_TRUE(match.has_value());
            EXPECT_EQ(match->position, c.expected.position);
            EXPECT_EQ(match->length, c.expected.length);
            // The verdict skips a pattern whose required clauses the key does not hold.
            std::string text = c.subject.substr(match->position, match->length);
            // Only ASCII A to Z are lowered, in line with CaseFoldingIsAscii. Caseless cases such
            // as "(?i)Tracker" can therefore still be checked against clause texts given in lower
            // case.
            for (char& byte : text) {
                byte = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
            }
            // A clause is met when at least one of its texts occurs in the matched text, and every
            // clause must be met; any_of over an empty clause would be false.
            for (const std::vector<std::string>& clause : matcher.RequiredClauses(c.pattern)) {
                EXPECT_TRUE(std::any_of(
                    clause.begin(), clause.end(),
                    [&](const std::string& t) { return text.find(t) != std::string::npos; }))
                    << "a clause the match \"" << text << "\" lacks, first text \""
                    << clause.front() << "\"";
            }
            break;
        }
        case Expected::Kind::NoMatch:
            EXPECT_FALSE(matcher.FirstMatch(c.pattern, c.subject).has_value());
            break;
        // An exception other than PatternError is not caught here and ends the test with an error.
        // When nothing is thrown, the FAIL line is reached.
        case Expected::Kind::Error:
            try {
                matcher.FirstMatch(c.pattern, c.subject);
                FAIL() << "expected a PatternError";
            } catch (const PatternError& error) {
                // Only the suffix is compared, so FailsAt(4) on "(ads" requires the message to end
                // in " (pos 4)", whatever wording comes before it.
                const std::string suffix = " (pos " + std::to_string(c.expected.position) + ")";
                EXPECT_TRUE(std::string(error.what()).ends_with(suffix)) << error.what();
            }
            break;
    }
}

// The default is case-sensitive and the search is unanchored. An empty match is reported at the
// first position where the pattern can match nothing, as "b*" at 0 in "abc" shows.
INSTANTIATE_TEST_SUITE_P(
    SiteKeys, PatternMatcherCases,
    ::testing::Values(MatchCase{"LettersCompareWithCase", "Tracker", "tracker.example/", kNone},
                      MatchCase{"InlineCaselessSwitch", "(?i)Tracker", "tracker.example/",
                                At(0, 7)},
                      MatchCase{"CaretAnchorsAtTheStart", "^ads", "ads.example/", At(0, 3)},
                      MatchCase{"CaretMissesInside", "^ads", "cdn.ads.example/", kNone},
                      MatchCase{"SearchedAnywhere", "ads", "cdn.ads.example/", At(4, 3)},
                      MatchCase{"EmptyFirstMatchBeforeALaterOne", "b*", "abc", At(0, 0)},
                      MatchCase{"EmptyMatchOnEmptySubject", "x*", "", At(0, 0)},
                      MatchCase{"NothingInEmptySubject", "a", "", kNone}),
    CaseName);

// Worked traces: in DotWithoutSLeavesOutCrAndLf, "a" at 0 is followed by CR, which the dot
// refuses, so the match is "a" plus vertical tab at 2, giving (2, 2). In
// BackReferenceTakesOneDigit, "\10" is read as group 1 followed by a literal "0", which matches
// all of "aa0". In PosixNameIsAPlainSet, "[[:alpha:]" is one set and the final "]" a literal, so
// "a]" is matched whole.
INSTANTIATE_TEST_SUITE_P(
    Dialect, PatternMatcherCases,
    ::testing::Values(
        // Backtracking order, not the longest match.
        MatchCase{"AlternativesLeftToRight", "a|ab", "ab", At(0, 1)},
        MatchCase{"GreedyByDefault", "a+", "aaa", At(0, 3)},
        MatchCase{"LazyWithQuestionMark", "a{2,3}?", "aaaa", At(0, 2)},
        MatchCase{"SwitchGOffMakesAllLazy", "(?-g)a+", "aaa", At(0, 1)},
        MatchCase{"DotMatchesLineBreaks", "a.c", "a\nc", At(0, 3)},
        MatchCase{"DotWithoutSLeavesOutCrAndLf", "(?-s)a.", "a\ra\x0b", At(2, 2)},
        MatchCase{"DollarOnlyAtTheVeryEnd", "a$", "a\n", kNone},
        MatchCase{"BackslashZOnlyAtTheVeryEnd", "a\\Z", "a\n", kNone},
        MatchCase{"MultiLineCaret", "(?m)^b", "a\nb", At(2, 1)},
        MatchCase{"MultiLineDollarBeforeCrLf", "(?m)a$", "a\r\nb", At(0, 1)},
        MatchCase{"NoLineStartInsideCrLf", "(?m)\r^\n", "a\r\nb", kNone},
        MatchCase{"SpaceIncludesFormFeedNotVerticalTab", "\\s", "\x0b\f", At(1, 1)},
        MatchCase{"WordCharsAreAscii", "\\w", "\xe9_", At(1, 1)},
        MatchCase{"WordBoundaries", "\\bads\\b", "cdn.ads.x", At(4, 3)},
        MatchCase{"NotAWordBoundary", "\\Bds", "ads ds", At(1, 2)},
        MatchCase{"HexEscapes", "\\x41\\x{9}\\x{}", "A\t\0"s, At(0, 3)},
        MatchCase{"UnknownEscapesStandForThemselves", "\\h\\v\\cA\\0\\Q\\y", "hvcA0Qy", At(0, 7)},
        MatchCase{"PosixNameIsAPlainSet", "[[:alpha:]]", "a]", At(0, 2)},
        MatchCase{"PosixNameNeedsTheBracket", "[[:alpha:]]", "a", kNone},
        MatchCase{"BracketFirstInClass", "[]a]", "]", At(0, 1)},
        MatchCase{"NegatedClass", "[^]a]+", "]ab", At(2, 1)},
        MatchCase{"HyphenAfterShorthandIsLiteral", "[\\d-z]+", "y-5z", At(1, 3)},
        MatchCase{"HyphenAfterRangeIsLiteral", "[a-c-9]+", "5-b9", At(1, 3)},
        MatchCase{"BackspaceIsNotAClassEscape", "[\\b]", "\bb", At(1, 1)},
        MatchCase{"CaselessClass", "(?i)[^a-c]", "BxA", At(1, 1)},
        MatchCase{"CaselessRangeAcrossCases", "(?i)[_-a]", "zA", At(1, 1)},
        MatchCase{"CaseFoldingIsAscii", "(?i)\xe9", "\xc9", kNone},
        MatchCase{"BackReference", "(a|b)\\1", "abba", At(1, 2)},
        MatchCase{"BackReferenceTakesOneDigit", "(a)\\10", "aa0", At(0, 3)},
        MatchCase{"CaselessBackReference", "(?i)(a)\\1", "aA", At(0, 2)},
        MatchCase{"BackReferenceToMissingGroupNeverMatches", "(a)|b\\2", "b", kNone},
        MatchCase{"BackReferenceToUnsetGroupNeverMatches", "(a)?b\\1", "b", kNone},
        MatchCase{"NonCapturingGroupHasNoNumber", "(?:a)(b)\\1", "abb", At(0, 3)},
        MatchCase{"SwitchHoldsBeyondItsGroup", "((?i)a)b", "AB", At(0, 2)},
        MatchCase{"SwitchOffAgain", "(?i)a(?-i)b", "ABAb", At(2, 2)},
        MatchCase{"Comment", "a(?#note)b", "ab", At(0, 2)},
        MatchCase{"ExtendedSkipsSpaceAndComments", "(?x)a b # note", "ab", At(0, 2)},
        MatchCase{"ExtendedKeepsSpaceInClass", "(?x)[ ]", "a b", At(1, 1)},
        MatchCase{"BraceWithoutOperandIsLiteral", "{1}", "{1}", At(0, 3)},
        MatchCase{"QuestionMarkOnAnEmptyOperand", "^?a", "ba", At(1, 1)},
        MatchCase{"NulBytes", "a\0."s, "xa\0\0"s, At(1, 3)}),
    CaseName);

// Positions: the number of pattern characters read when the fault was found.
INSTANTIATE_TEST_SUITE_P(
    Faults, PatternMatcherCases,
    ::testing::Values(MatchCase{"UnclosedParenthesis", "(ads", "ads", FailsAt(4)},
                      MatchCase{"StrayParenthesis", "ads)", "ads", FailsAt(3)},
                      MatchCase{"QuantifierWithoutOperand", "*a", "a", FailsAt(1)},
                      MatchCase{"StackedQuantifiers", "a{2}{3}", "a", FailsAt(4)},
                      MatchCase{"PossessiveQuantifier", "a++", "a", FailsAt(2)},
                      MatchCase{"LoopOverEmptyOperand", "(a*)*", "a", FailsAt(4)},
                      MatchCase{"LoopOverOptionalCount", "(a{0,2})+", "a", FailsAt(8)},
                      MatchCase{"OpenBrace", "a{", "a", FailsAt(2)},
                      MatchCase{"BraceWithoutMinimum", "x{,2}", "x", FailsAt(2)},
                      MatchCase{"MinimumAboveMaximum", "a{2,1}", "a", FailsAt(5)},
                      MatchCase{"CountTooLarge", "a{65536}", "a", FailsAt(7)},
                      MatchCase{"UnicodeProperty", "\\p{L}", "p", FailsAt(3)},
                      MatchCase{"ReversedRange", "[z-a]", "a", FailsAt(3)},
                      MatchCase{"ShorthandEndsRange", "[a-\\d]", "a", FailsAt(3)},
                      MatchCase{"UnclosedClass", "[a", "a", FailsAt(2)},
                      MatchCase{"TrailingBackslash", "a\\", "a", FailsAt(2)},
                      MatchCase{"ShortHexEscape", "\\x4g", "a", FailsAt(3)},
                      MatchCase{"HexCodeAboveFF", "\\x{100}", "a", FailsAt(5)},
                      MatchCase{"Lookahead", "(?=a)", "a", FailsAt(4)},
                      MatchCase{"NamedGroup", "(?<n>a)", "a", FailsAt(6)},
                      MatchCase{"AtomicGroup", "(?>a)", "a", FailsAt(4)},
                      MatchCase{"ScopedSwitch", "(?i:a)", "a", FailsAt(5)},
                      MatchCase{"UnknownSwitch", "(?z)", "a", FailsAt(3)},
                      MatchCase{"UnclosedComment", "(?#a", "a", FailsAt(4)}),
    CaseName);

// Returns the PatternError's message, or an empty string when FirstMatch returns normally, whether
// or not it found a match.
std::string ErrorOf(PatternMatcher& matcher, std::string_view pattern, std::string_view subject) {
    try {
        matcher.FirstMatch(pattern, subject);
    } catch (const PatternError& error) {
        return error.what();
    }
    return {};
}

// This failure has a message but no "(pos" suffix, unlike the parse faults above.
TEST(PatternMatcherErrors, EmptyPatternSaysNoExpressionIsSet) {
    PatternMatcher matcher;
    const std::string message = ErrorOf(matcher, "", "ads.example/");
    EXPECT_NE(message.find("No expression"), std::string::npos) << message;
    EXPECT_EQ(message.find("(pos"), std::string::npos) << message;
}

// The second call changes only the subject and must give the very same message.
TEST(PatternMatcherErrors, FaultyPatternFailsAgainWithTheSameError) {
    PatternMatcher matcher;
    const std::string first = ErrorOf(matcher, "(ads", "ads.example/");
    EXPECT_EQ(first, "Unbalanced parentheses (pos 4)");
    EXPECT_EQ(ErrorOf(matcher, "(ads", "other.example/"), first);
    // The matcher goes on serving other patterns, and the same ones again.
    EXPECT_TRUE(matcher.FirstMatch("ads", "ads.example/").has_value());
    EXPECT_TRUE(matcher.FirstMatch("ads", "cdn.ads/").has_value());
    EXPECT_EQ(ErrorOf(matcher, "(ads", "ads.example/"), first);
}

// Forty a's then "!" make the nested loops try exponentially many splits before failing. Either no
// match or a "too complex" error is accepted, but the search must end.
TEST(PatternMatcherErrors, RunawayBacktrackingFailsInsteadOfHanging) {
    PatternMatcher matcher;
    const std::string subject = std::string(40, 'a') + "!";
    for (const char* pattern : {"(a+)+$", "(a|aa)+$", "(\\w+\\w+)+\\d"}) {
        try {
            EXPECT_FALSE(matcher.FirstMatch(pattern, subject).has_value()) << pattern;
        } catch (const PatternError& error) {
            EXPECT_NE(std::string(error.what()).find("too complex"), std::string::npos)
                << error.what();
        }
    }
    // A search error belongs to the subject, not to the pattern.
    EXPECT_TRUE(matcher.FirstMatch("(a+)+$", "aaa").has_value());
}

// The first searches of a pattern and the later ones, made by other means, answer alike: a
// search that needs heavy backtracking but stays within the engine's bounds still matches the
// first time, and one beyond them fails every time.
TEST(PatternMatcherErrors, FirstAndLaterSearchesAnswerAlike) {
    // A pattern paired with one subject; the same pair is searched twelve times.
    struct Case {
        const char* pattern;
        std::string subject;
    };
    // About 2^18 backtracking steps before the match at 18.
    const std::vector<Case> cases = {{"(a+)+b", std::string(17, 'a') + "!ab"},
                                     {"(a+)+$", std::string(40, 'a') + "!"},
                                     {"ads\\d+\\.", "x.ads42.example/"},
                                     {"ads\\d+\\.", "x.ads.example/"}};
    // A new matcher per case makes the first of the twelve searches the matcher's first sight of
    // the pattern.
    for (const Case& c : cases) {
        PatternMatcher matcher;
        std::vector<std::string> answers;
        // Answers are turned into strings, "position+length", "none" or the error message, so that
        // all twelve can be compared with the first.
        for (int i = 0; i < 12; ++i) {
            try {
                const auto match = matcher.FirstMatch(c.pattern, c.subject);
                answers.push_back(match ? std::to_string(match->position) + "+" +
                                              std::to_string(match->length)
                                        : "none");
            } catch (const PatternError& error) {
                answers.push_back(error.what());
            }
        }
        EXPECT_EQ(std::count(answers.begin(), answers.end(), answers.front()), 12)
            << c.pattern << ": " << answers.front() << " then " << answers.back();
        // Seventeen a's fill bytes 0 to 16, "!" is byte 17, and the only "b" is at 19, after an
        // "a" at 18. The first match is therefore "ab" at 18, written "18+2".
        if (c.pattern == std::string("(a+)+b")) {
            EXPECT_EQ(answers.front(), "18+2");
        }
    }
}

// Both refusals surface as PatternError with a position.
TEST(PatternMatcherErrors, LimitsOfTheEngineArePatternErrors) {
    PatternMatcher matcher;
    // Refused by PCRE2 after translation: the position still points into our pattern.
    EXPECT_EQ(ErrorOf(matcher, "x(ab){30000}", "ab"), "Regular expression is too large (pos 12)");
    // Nesting deep enough to endanger the stack.
    const std::string deep = std::string(300, '(') + std::string(300, ')');
    // Here 12 is the full length of "x(ab){30000}", so the position lies at the pattern's end.
    EXPECT_EQ(ErrorOf(matcher, deep, "a"), "Parentheses nested too deeply (pos 251)");
}

// Compiled ahead on two threads, patterns answer as compiled one by one, by text and by
// prepared number: matches, compile errors and search errors alike.
TEST(PatternMatcherAhead, CompiledAheadAnswersAlike) {
    // Seven hundred valid patterns, then an unclosed group, the empty pattern, a runaway search,
    // an oversized repeat, and a copy of "ads1\\.(com|net)$", which already appears among the
    // seven hundred.
    std::vector<std::string> patterns;
    for (int i = 0; i < 700; ++i) {
        patterns.push_back("ads" + std::to_string(i) + "\\.(com|net)$");
    }
    patterns.insert(patterns.end(), {"(ads", "", "(a+)+$", "x(ab){30000}", "ads1\\.(com|net)$"});
    const std::vector<std::string> subjects = {"ads1.com", "ads699.net", "ads1.org",
                                               std::string(40, 'a') + "!", ""};

    PatternMatcher plain;
    PatternMatcher ahead;
    // The views point into patterns, which lives for the whole test.
    ahead.CompileAhead(std::vector<std::string_view>(patterns.begin(), patterns.end()));
    // The empty pattern gets no prepared number. The list therefore holds one entry per non-empty
    // pattern, in order, and number below advances only on those.
    std::vector<std::size_t> prepared;
    for (const std::string& pattern : patterns) {
        if (!pattern.empty()) {
            prepared.push_back(ahead.Prepare(pattern));
        }
    }

    // Flattens a match, no match or a PatternError into one string, so that both matchers'
    // answers, errors included, compare with EXPECT_EQ.
    const auto outcome = [](auto&& search) {
        try {
            const auto match = search();
            return match ? std::to_string(match->position) + "+" + std::to_string(match->length)
                         : std::string("none");
        } catch (const PatternError& error) {
            return std::string("error: ") + error.what();
        }
    };
    std::size_t number = 0;
    for (const std::string& pattern : patterns) {
        for (const std::string& subject : subjects) {
            const std::string expected =
                outcome([&] { return plain.FirstMatch(pattern, subject); });
            // The ahead matcher is asked by text here and, just below, by prepared number; both
            // must give the plain matcher's answer.
            EXPECT_EQ(outcome([&] { return ahead.FirstMatch(pattern, subject); }), expected)
                << pattern << " in " << subject;
            if (!pattern.empty()) {
                EXPECT_EQ(outcome([&] { return ahead.FirstMatchOf(prepared[number], subject); }),
                          expected)
                    << pattern << " in " << subject;
            }
        }
        if (!pattern.empty()) {
            // Compared only for non-empty patterns, the same ones the loop counts with number.
            EXPECT_EQ(ahead.RequiredClauses(pattern), plain.RequiredClauses(pattern)) << pattern;
            ++number;
        }
    }
}

// Patterns the matcher knows already, and patterns listed twice, in one call or in two, keep
// their answers when compiled ahead again; so do the patterns that follow one PCRE2 refuses.
TEST(PatternMatcherAhead, CompilingAheadAgainKeepsWhatIsKnown) {
    // Holds a refused pattern before "Track(er)?s" and "(ads", so later entries must still be
    // compiled correctly after a failure.
    const std::vector<std::string> first = {"ads\\.com", "x(ab){30000}", "Track(er)?s", "(ads"};
    const std::vector<std::string> second = {
        "Track(er)?s", "x(ab){30000}",   "new\\.net$", "new\\.net$", "",
        "(ads",        "(?i)golf[0-9]+", "ads\\.com"};
    const std::vector<std::string> subjects = {"ads.com", "trackers.new.net", "GOLF42", ""};

    PatternMatcher plain;
    PatternMatcher ahead;
    // The matcher has already seen "ads\\.com" before either CompileAhead call, and both lists
    // contain it again.
    EXPECT_TRUE(ahead.FirstMatch("ads\\.com", "ads.com"));
    ahead.CompileAhead(std::vector<std::string_view>(first.begin(), first.end()));
    // The second list repeats patterns from the first, names "new\\.net$" twice and includes the
    // empty pattern.
    ahead.CompileAhead(std::vector<std::string_view>(second.begin(), second.end()));

    const auto outcome = [](PatternMatcher& matcher, const std::string& pattern,
                            const std::string& subject) {
        try {
            const std::optional<PatternMatch> match = matcher.FirstMatch(pattern, subject);
            return match ? std::to_string(match->position) + "+" + std::to_string(match->length)
                         : std::string("none");
        } catch (const PatternError& error) {
            return std::string("error: ") + error.what();
        }
    };
    // Only the second list is checked; it contains every pattern of the first, so both calls are
    // covered.
    for (const std::string& pattern : second) {
        for (const std::string& subject : subjects) {
            EXPECT_EQ(outcome(ahead, pattern, subject), outcome(plain, pattern, subject))
                << pattern << " in " << subject;
        }
        // Required texts must survive recompiling just as matches and errors do.
        EXPECT_EQ(ahead.RequiredText(pattern), plain.RequiredText(pattern)) << pattern;
        EXPECT_EQ(ahead.RequiredClauses(pattern), plain.RequiredClauses(pattern)) << pattern;
    }
}

}  // namespace
}  // namespace tarvik
