// The sweep's verdict, which remembers keys and searches only the entries that could match,
// against the plain in-order verdict: the same answer or the same error for every key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <variant>

#include "CookieCleaning.h"
#include "ListFiles.h"
#include "PatternMatcher.h"
#include "Verdict.h"
#include "support/TempDir.h"

namespace tarvik {
namespace {

using Outcome = std::variant<bool, std::string>;  // answer, or the error's message

// Runs one verdict and turns a PatternError into its message, so two outcomes compare equal only
// when both give the same bool or both fail with the same wording. Any other exception is not
// caught here.
template <typename Judge>
Outcome OutcomeOf(Judge&& judge) {
    try {
        return judge();
    } catch (const PatternError& error) {
        return std::string(error.what());
    }
}

// An error prints its quoted message; an answer prints "taken" for true and "stays" for false.
std::string Describe(const Outcome& outcome) {
    if (const auto* message = std::get_if<std::string>(&outcome)) {
        return "error \"" + *message + "\"";
    }
    return std::get<bool>(outcome) ? "taken" : "stays";
}

using MatchOutcome = std::variant<std::optional<std::pair<std::size_t, std::size_t>>, std::string>;

// Same folding as OutcomeOf for a single search: nullopt for no match, the (position, length) of
// the first match, or the error message. Two searches can then be compared with ==.
MatchOutcome SearchOf(PatternMatcher& matcher, const std::string& pattern, const std::string& key) {
    try {
        const auto match = matcher.FirstMatch(pattern, key);
        if (!match) {
            return std::nullopt;
        }
        return std::make_pair(match->position, match->length);
    } catch (const PatternError& error) {
        return std::string(error.what());
    }
}

// Lowers only ASCII A to Z; every other byte, including non-ASCII, is kept, e.g. "AbC.1" becomes
// "abc.1".
std::string Lowered(std::string text) {
    for (char& c : text) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

// The required clauses of a pattern (and its required text, one of them) are sound when every
// match holds a text of each clause. The pattern with an impossible last alternative has no
// clauses, so no shortcut: it must search `subject` as the pattern does, and its match must hold
// the clauses.
void ExpectClausesSound(PatternMatcher& matcher, const std::string& pattern,
                        const std::string& subject) {
    const std::vector<std::vector<std::string>> clauses = matcher.RequiredClauses(pattern);
    const std::string required = matcher.RequiredText(pattern);
    const auto where = [&] { return "pattern \"" + pattern + "\" subject \"" + subject + "\""; };
    // RequiredText must be one of the clauses, so a pattern without clauses must also report no
    // required text.
    if (clauses.empty()) {
        EXPECT_EQ(required, "") << where();
        return;
    }
    for (const std::vector<std::string>& clause : clauses) {
        ASSERT_FALSE(clause.empty()) << where();
        for (const std::string& text : clause) {
            // An empty text says nothing; an upper-case one is never found in a lowered key.
            ASSERT_FALSE(text.empty()) << where();
            ASSERT_EQ(text, Lowered(text)) << where();
        }
    }
    // \b and \B cannot both hold at one position, so the added alternative never matches. For a
    // pattern that matches, the first match therefore stays the same while every clause is
    // dropped. Searching it gives the unshortened result, which the original pattern must equal.
    const std::string unfiltered = pattern + "|\\b\\B";
    ASSERT_TRUE(matcher.RequiredClauses(unfiltered).empty()) << unfiltered;
    const MatchOutcome outcome = SearchOf(matcher, unfiltered, subject);
    EXPECT_EQ(SearchOf(matcher, pattern, subject), outcome) << where();

    // Only an actual match is checked further; no match or an error leaves no text that must hold
    // the clauses.
    const auto* match = std::get_if<std::optional<std::pair<std::size_t, std::size_t>>>(&outcome);
    if (match == nullptr || !*match) {
        return;
    }
    // The matched text is lowered because clause texts are asserted lower-case above, e.g. a match
    // "AB" holds the clause text "ab".
    const std::string text = Lowered(subject.substr((*match)->first, (*match)->second));
    const auto held = [&](const std::string& part) { return text.find(part) != std::string::npos; };
    for (const std::vector<std::string>& clause : clauses) {
        EXPECT_TRUE(std::any_of(clause.begin(), clause.end(), held))
            << where() << ": the match \"" << text << "\" lacks the clause of \"" << clause.front()
            << "\"";
    }
    // An empty required text stands for none, so only a nonempty one is looked for in the match.
    if (!required.empty()) {
        EXPECT_TRUE(held(required)) << where() << ": the match lacks \"" << required << "\"";
    }
}

// Checks a Verdict against the plain list verdict on every key, then drives a second Verdict
// through the path where candidates are found apart from the search. Each verdict gets its own
// PatternMatcher, so the two sides share no matcher state.
void ExpectSameVerdicts(const TStringList& whitelist, const TStringList& blacklist,
                        const std::vector<std::string>& keys) {
    PatternMatcher plainMatcher;
    PatternMatcher fastMatcher;
    Verdict verdict(whitelist, blacklist, fastMatcher);
    // Twice: the second round answers from what the verdict remembers.
    for (int round = 0; round < 2; ++round) {
        for (const std::string& key : keys) {
            const Outcome plain = OutcomeOf(
                [&] { return IsCookieToDelete(key, whitelist, blacklist, plainMatcher); });
            const Outcome fast = OutcomeOf([&] { return verdict.IsCookieToDelete(key); });
            ASSERT_EQ(plain, fast) << "key \"" << key << "\": plain " << Describe(plain)
                                   << ", fast " << Describe(fast);
        }
    }
    // Once a fresh verdict has learnt its leads, the candidates of the remaining keys are found
    // on another thread and only searched on this one.
    PatternMatcher otherMatcher;
    // A fresh verdict, so that its learning can be observed from the start.
    Verdict other(whitelist, blacklist, otherMatcher);
    std::size_t next = 0;
    // Keys go to the fresh verdict until Learned() is true, and its answers must match the first
    // verdict's. `next` ends at the first key it has not seen. If it never learns, `next` reaches
    // keys.size() and the threaded part checks nothing.
    for (; next < keys.size() && !other.Learned(); ++next) {
        ASSERT_EQ(OutcomeOf([&] { return other.IsCookieToDelete(keys[next]); }),
                  OutcomeOf([&] { return verdict.IsCookieToDelete(keys[next]); }));
    }
    // Candidates of all keys share one flat vector. ends[j] is its size after key next + j, so key
    // i owns the range from the previous end (0 for the first) to ends[i - next]. Example: sizes 2
    // then 5 give [0,2) and [2,5).
    std::vector<std::uint32_t> candidates;
    std::vector<std::size_t> ends;
    // Only the finder writes `candidates` and `ends`, and join() comes before any read, so this
    // thread reads them complete. The thread keeps its own VerdictScratch.
    std::thread finder([&] {
        VerdictScratch scratch;
        for (std::size_t i = next; i < keys.size(); ++i) {
            other.FindCandidates(keys[i], scratch, candidates);
            ends.push_back(candidates.size());
        }
    });
    finder.join();
    // `begin` takes the previous key's end in the increment step, before `i` advances.
    for (std::size_t i = next, begin = 0; i < keys.size(); begin = ends[i - next], ++i) {
        const std::span<const std::uint32_t> found(candidates.data() + begin,
                                                   ends[i - next] - begin);
        const Outcome plain = OutcomeOf(
            [&] { return IsCookieToDelete(keys[i], whitelist, blacklist, plainMatcher); });
        const Outcome searched = OutcomeOf(
            [&] { return other.IsCookieToDelete(keys[i], Verdict::KeyHash(keys[i]), found); });
        ASSERT_EQ(plain, searched)
            << "key \"" << keys[i] << "\" with candidates found apart: plain " << Describe(plain)
            << ", searched " << Describe(searched);
    }
}

// Generates lists and cookie files with the workload script, compares verdicts on every cookie
// key, and checks the clauses of every list pattern on the first 150 keys.
TEST(VerdictDifferential, GeneratedTrackerWorkload) {
    test::TempDir dir;
    // TARVIK_WORKLOAD_SCRIPT must be a string literal, since it is pasted between the adjacent
    // quote literals.
    const std::string command = "python3 '" TARVIK_WORKLOAD_SCRIPT "' '" + dir.path() +
                                "' --lines 20000 --patterns 1000 --sites 4000";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    // dir.path() is joined with no separator, so it must end in "/".
    const std::string data = dir.path() + ".local/share/TheTarvikProject/";
    TStringList whitelist;
    TStringList blacklist;
    // Entries are appended source by source in this order, and list order decides which entry is
    // tried first.
    for (const char* source : {"Custom", "Marketing", "Registry"}) {
        AppendListFile(whitelist, data + source + "Whitelist.txt");
        AppendListFile(blacklist, data + source + "Blacklist.txt");
    }
    ASSERT_GT(blacklist.size(), 1000u);

    // The set drops duplicate keys and keeps them sorted.
    std::set<std::string> keys;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(dir.path() + ".mozilla")) {
        if (entry.path().filename() != "cookies.txt") {
            continue;
        }
        for (const std::string& line : SplitLines(ReadFileBytes(entry.path().string()))) {
            const TStringDynArray fields = Explode("\t", line, 0);
            // Three fields need at least two tabs, so line[0] exists. Lines starting with "#" are
            // skipped.
            if (fields.size() >= 3 && line[0] != '#') {
                // The key is field 0, followed by field 2 when field 1 is "TRUE": fields
                // "ads.example", "TRUE", "/" give "ads.example/".
                keys.insert(fields[0] + (fields[1] == "TRUE" ? fields[2] : ""));
            }
        }
    }
    // Enough keys for a verdict to learn its leads and have many left.
    ASSERT_GT(keys.size(), 8000u);
    ExpectSameVerdicts(whitelist, blacklist, {keys.begin(), keys.end()});

    PatternMatcher matcher;
    std::size_t checked = 0;
    for (const std::string& key : keys) {
        // Clause checks run every pattern of both lists for each key, so only the first 150 keys
        // in sorted order are used.
        if (++checked > 150) {
            break;
        }
        for (const TStringList* list : {&whitelist, &blacklist}) {
            for (const std::string& pattern : *list) {
                ExpectClausesSound(matcher, pattern, key);
            }
        }
    }
}

// Small patterns over a small alphabet, so that they often match, nearly match or fail.
class PatternGenerator {
public:
    // The same seed gives the same engine sequence. Distribution results may still differ between
    // standard libraries.
    explicit PatternGenerator(unsigned seed) : random_(seed) {}

    std::string Pattern() {
        // About 5% of patterns are empty. Of the rest, about 5% come from a fixed list of
        // fragments such as an unclosed group or a lone backslash. The rest are a depth-2
        // sequence, given a second top-level alternative 20% of the time.
        if (Chance(0.05)) {
            return "";
        }
        if (Chance(0.05)) {
            return Pick({"(", "a{", "(ab", "[b", "a)", "*a", "\\", "a{2,1}", "(?z)"});
        }
        std::string pattern = Sequence(2);
        if (Chance(0.2)) {
            pattern += "|" + Sequence(2);
        }
        return pattern;
    }

    // Keys of 0 to 12 bytes over ten characters, including upper case, dot, dash and slash. No
    // literal atom is "x", so it is met only through '.', classes or escapes.
    std::string Key() {
        std::string key;
        const int length = Between(0, 12);
        for (int i = 0; i < length; ++i) {
            key += "abcAB.-/1x"[Between(0, 9)];
        }
        return key;
    }

    // From 0 to `most` entries, both ends included.
    TStringList List(int most) {
        TStringList list;
        const int count = Between(0, most);
        for (int i = 0; i < count; ++i) {
            list.push_back(Pattern());
        }
        return list;
    }

private:
    std::string Sequence(int depth) {
        std::string text;
        // One to four pieces; `depth` bounds how deep groups may nest.
        const int pieces = Between(1, 4);
        for (int i = 0; i < pieces; ++i) {
            text += Piece(depth);
        }
        return text;
    }

    std::string Piece(int depth) {
        std::string atom;
        // Kinds 0 to 4 give one character, with '.' escaped half the time. Kind 5 gives a class or
        // small group, and kind 6 a zero-width item. Kind 7 gives a nested group while depth
        // remains. Kind 8 gives a back reference or short literal. Kind 9, and kind 7 at depth 0,
        // give a plain letter.
        const int kind = Between(0, 9);
        if (kind <= 4) {
            atom = std::string(1, "abcAB.-/1"[Between(0, 8)]);
            if (atom == ".") {
                atom = Chance(0.5) ? "\\." : ".";
            }
        } else if (kind == 5) {
            atom = Pick({"[a-c]", "[^b]", "\\d", "\\w", "\\W", "[A.]", "\\x61", "[aB]", "(ab|c)",
                         "(a|)", "[.-]"});
        } else if (kind == 6) {
            // Returned at once, so anchors, flags and comments never get a quantifier.
            return Pick({"^", "$", "\\b", "\\B", "(?i)", "(?-i)", "\\A", "\\Z", "(?#c)"});
        } else if (kind == 7 && depth > 0) {
            atom = "(" + Sequence(depth - 1) + (Chance(0.4) ? "|" + Sequence(depth - 1) : "") + ")";
        } else if (kind == 8) {
            atom = Pick({"\\1", "ab", "Ab", "b.c"});
        } else {
            atom = std::string(1, "abc"[Between(0, 2)]);
        }
        // A 30% chance of a quantifier, including lazy, zero-count and open-ended ones.
        if (Chance(0.3)) {
            atom += Pick({"*", "+", "?", "{2}", "{1,2}", "{0}", "*?", "{2,}"});
        }
        return atom;
    }

    bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }
    // Both bounds are inclusive.
    int Between(int low, int high) { return std::uniform_int_distribution(low, high)(random_); }
    std::string Pick(std::initializer_list<const char*> choices) {
        return *(choices.begin() + Between(0, static_cast<int>(choices.size()) - 1));
    }

    std::mt19937 random_;
};

// 400 trials, each with small random lists and 30 keys.
TEST(VerdictDifferential, RandomListsAndKeys) {
    PatternGenerator generate(20240611);
    PatternMatcher matcher;
    for (int trial = 0; trial < 400; ++trial) {
        TStringList whitelist = generate.List(4);
        TStringList blacklist = generate.List(8);
        // On every third trial, when the lists are large enough, the first blacklist entry is
        // appended again and the last whitelist entry is inserted at index 2.
        if (trial % 3 == 0 && !whitelist.empty() && blacklist.size() >= 2) {
            // Repeated entries, within a list and across both.
            blacklist.push_back(blacklist.front());
            blacklist.insert(blacklist.begin() + 2, whitelist.back());
        }
        std::vector<std::string> keys;
        for (int i = 0; i < 30; ++i) {
            keys.push_back(generate.Key());
        }
        ExpectSameVerdicts(whitelist, blacklist, keys);
        for (const TStringList* list : {&whitelist, &blacklist}) {
            for (const std::string& pattern : *list) {
                for (const std::string& key : keys) {
                    // A match in any subject must hold the clauses: the tails of the key give
                    // the pattern more starts, and anchors other places to hold.
                    for (std::size_t from = 0; from <= key.size(); ++from) {
                        // `from` reaches key.size(), so the empty subject is tried too.
                        ExpectClausesSound(matcher, pattern, key.substr(from));
                    }
                }
            }
        }
        // A failed ASSERT inside a helper returns only from that helper, so the trial loop stops
        // here after the first fatal failure.
        if (HasFatalFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace tarvik
