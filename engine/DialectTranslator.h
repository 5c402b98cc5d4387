#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

// A set of byte values, kept as four words so that it is read a word at a time.
class ByteSet {
public:
    bool Test(unsigned byte) const { return ((words_[byte >> 6] >> (byte & 63)) & 1) != 0; }
    void Set(unsigned byte) { words_[byte >> 6] |= std::uint64_t{1} << (byte & 63); }
    // Bytes 64 * index up to 64 * index + 63, the lowest in the lowest bit.
    std::uint64_t Word(unsigned index) const { return words_[index]; }
    std::size_t Count() const {
        std::size_t count = 0;
        for (const std::uint64_t word : words_) {
            count += static_cast<std::size_t>(std::popcount(word));
        }
        return count;
    }
    ByteSet operator~() const {
        ByteSet complement;
        for (unsigned i = 0; i < 4; ++i) {
            complement.words_[i] = ~words_[i];
        }
        return complement;
    }
    ByteSet& operator|=(const ByteSet& other) {
        for (unsigned i = 0; i < 4; ++i) {
            words_[i] |= other.words_[i];
        }
        return *this;
    }
    friend ByteSet operator|(ByteSet left, const ByteSet& right) { return left |= right; }
    friend bool operator==(const ByteSet&, const ByteSet&) = default;

private:
    std::array<std::uint64_t, 4> words_{};
};

// One construct of a list pattern. The switches in force where it was written are already
// applied (a caseless letter is the set of both its cases, "." under (?-s) leaves out CR and LF,
// "^" under (?m) is a line start, ...), so no node depends on switches any more.
struct DialectNode {
    enum class Kind {
        Bytes,          // one byte out of `bytes`
        Sequence,       // `children` one after the other; empty: matches the empty text
        Alternation,    // `children` tried from left to right
        Group,          // `children[0]`, captured as group `group` unless `group` is 0
        Repeat,         // `children[0]`, `min` up to `max` times
        Assertion,      // the zero-width test `assertion`
        BackReference,  // the text last captured by group `group`
    };
    enum class Assertion { TextStart, TextEnd, LineStart, LineEnd, WordBoundary, NotWordBoundary };

    Kind kind = Kind::Sequence;
    ByteSet bytes;
    std::vector<DialectNode> children;
    Assertion assertion = Assertion::TextStart;
    int group = 0;
    std::size_t min = 0;
    std::optional<std::size_t> max;  // none: no upper bound
    bool greedy = true;
    bool caseless = false;     // back references compare without regard to ASCII case
    std::size_t position = 0;  // pattern characters read when the construct was complete
};

struct DialectPattern {
    DialectNode root;
    int groupCount = 0;
};

// The largest repetition count a pattern may give.
inline constexpr std::size_t kMaxRepeatCount = 65535;

// Parses a non-empty list pattern. Throws PatternError "<diagnosis> (pos N)", N the number of
// pattern characters read when the fault was found.
DialectPattern ParseDialect(std::string_view pattern);

// The same pattern in PCRE2 syntax, for the 8-bit library without UTF and compiled without
// options. Every construct is spelt out (explicit byte sets, lookarounds for anchors), so that
// neither PCRE2's character tables nor its option scoping change the meaning.
struct Pcre2Pattern {
    std::string text;
    // For each byte of `text`, and one more for its end: the position in the list pattern to
    // report when PCRE2 refuses the pattern there.
    std::vector<std::size_t> sourcePositions;

    std::size_t SourcePosition(std::size_t offset) const;
};

Pcre2Pattern TranslateToPcre2(const DialectPattern& pattern);

// Texts that every match of `node` contains, in ASCII lower case (so that they are to be looked
// for in the lowered subject): every match holds at least one text of each clause. A few clauses
// of a few texts, the most telling first; none when the tree shows none.
std::vector<std::vector<std::string>> RequiredClauses(const DialectNode& node);

// A text that every match of `node` contains, in ASCII lower case: the longest clause of one
// text; empty when there is none.
std::string RequiredText(const DialectNode& node);

}  // namespace tarvik
