#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

// A pattern that cannot be used: it does not compile (the message ends with " (pos N)", N the
// number of pattern characters read when the fault was found), it is empty, or its search
// exceeds the match limit.
class PatternError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PatternMatch {
    std::size_t position = 0;
    std::size_t length = 0;
};

// The regular-expression engine of one sweep. Patterns are written in the list dialect
// (case-sensitive, "." matches line breaks, greedy quantifiers, "^"/"$" at the ends of the text,
// inline switches (?i) (?-s) ... that hold from that point on) and searched anywhere in the
// subject. Each pattern is compiled once, at its first search, and kept for the matcher's life;
// a pattern that fails to compile fails again at every search.
class PatternMatcher {
public:
    PatternMatcher();
    ~PatternMatcher();
    PatternMatcher(const PatternMatcher&) = delete;
    PatternMatcher& operator=(const PatternMatcher&) = delete;

    // The first match of `pattern` in `subject`: leftmost start, then the first way that
    // succeeds by backtracking. Throws PatternError.
    std::optional<PatternMatch> FirstMatch(std::string_view pattern, std::string_view subject);

    // A text, in ASCII lower case, that `pattern` cannot match without: FirstMatch finds no
    // match at once in a subject whose lowered form lacks it. Empty when the pattern has none,
    // is empty, or does not compile: such a pattern must always be searched, for its error.
    // Compiles the pattern if that has not happened yet; never throws PatternError.
    std::string RequiredText(std::string_view pattern);

    // Clauses of texts, in ASCII lower case, that `pattern` cannot match without: FirstMatch finds
    // no match at once in a subject whose lowered form lacks every text of some clause. None
    // when the pattern shows none, is empty, or does not compile. Never throws PatternError.
    std::vector<std::vector<std::string>> RequiredClauses(std::string_view pattern);

    // Compiles the patterns not compiled yet, on two threads when there are many, so that
    // Prepare and RequiredClauses find them ready. Never throws PatternError.
    void CompileAhead(const std::vector<std::string_view>& patterns);

    // A non-empty pattern compiled (or its error kept) for searches by number, which spare the
    // lookup of the pattern's text; FirstMatchOf(Prepare(p), s) behaves as FirstMatch(p, s).
    std::size_t Prepare(std::string_view pattern);
    std::optional<PatternMatch> FirstMatchOf(std::size_t prepared, std::string_view subject);
    // The same for a subject already known to hold a text of each of the pattern's required
    // clauses, which are then not looked for again.
    std::optional<PatternMatch> FirstMatchOfHolding(std::size_t prepared, std::string_view subject);
    // RequiredClauses of a prepared pattern, kept by the matcher for its life.
    const std::vector<std::vector<std::string>>& ClausesOf(std::size_t prepared) const;

private:
    struct Impl;
    struct Compiled;
    std::optional<PatternMatch> Search(Compiled& compiled, std::string_view subject,
                                       bool clausesHeld = false);

    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvik
