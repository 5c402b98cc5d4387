#include "DialectTranslator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

#include "PatternMatcher.h"

namespace tarvik {

namespace {

// Deeper nesting is refused so that a hostile list cannot exhaust the stack of the parser.
constexpr int kMaxNesting = 250;

struct Switches {
    bool caseless = false;   // i
    bool dotAll = true;      // s
    bool greedy = true;      // g
    bool multiLine = false;  // m
    bool extended = false;   // x
};

ByteSet ByteRange(unsigned char from, unsigned char to) {
    ByteSet set;
    for (unsigned c = from; c <= to; ++c) {
        set.Set(c);
    }
    return set;
}

ByteSet Bytes(std::string_view bytes) {
    ByteSet set;
    for (const char c : bytes) {
        set.Set(static_cast<unsigned char>(c));
    }
    return set;
}

ByteSet WordBytes() {
    return ByteRange('0', '9') | ByteRange('A', 'Z') | ByteRange('a', 'z') | Bytes("_");
}

// Form feed is a space character, vertical tab is not.
ByteSet SpaceBytes() {
    return Bytes(" \t\n\r\f");
}

ByteSet LineBreakBytes() {
    return Bytes("\r\n");
}

std::optional<ByteSet> ShorthandSet(char letter) {
    switch (letter) {
        case 'd':
            return ByteRange('0', '9');
        case 'D':
            return ~ByteRange('0', '9');
        case 'w':
            return WordBytes();
        case 'W':
            return ~WordBytes();
        case 's':
            return SpaceBytes();
        case 'S':
            return ~SpaceBytes();
        default:
            return std::nullopt;
    }
}

// Case folding is ASCII only: the subjects are UTF-8, where folding single bytes above 0x7F
// would tear multi-byte characters apart.
ByteSet FoldCase(ByteSet set) {
    for (unsigned c = 'a'; c <= 'z'; ++c) {
        const unsigned upper = c - ('a' - 'A');
        if (set.Test(c) || set.Test(upper)) {
            set.Set(c);
            set.Set(upper);
        }
    }
    return set;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool IsExtendedSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsQuantifierStart(char c) {
    return c == '*' || c == '+' || c == '?' || c == '{';
}

// Whether every match of `node` is at least one byte long. A quantifier with no such operand
// could loop without end on the empty text, so it is refused.
bool HasWidth(const DialectNode& node) {
    switch (node.kind) {
        case DialectNode::Kind::Bytes:
        case DialectNode::Kind::BackReference:
            return true;
        case DialectNode::Kind::Assertion:
            return false;
        case DialectNode::Kind::Sequence:
            return std::any_of(node.children.begin(), node.children.end(), HasWidth);
        case DialectNode::Kind::Alternation:
            return !node.children.empty() &&
                   std::all_of(node.children.begin(), node.children.end(), HasWidth);
        case DialectNode::Kind::Group:
            return HasWidth(node.children.front());
        case DialectNode::Kind::Repeat:
            return node.min > 0 && HasWidth(node.children.front());
    }
    return false;
}

// A switch, a comment or spacing under (?x): a piece that matches the empty text.
bool IsNothing(const DialectNode& node) {
    return node.kind == DialectNode::Kind::Sequence && node.children.empty();
}

class Parser {
public:
    explicit Parser(std::string_view pattern) : pattern_(pattern) {
        // Each piece reads at least one character, so the pieces in the making never outgrow it.
        pieces_.reserve(pattern.size() + 1);
    }

    DialectPattern Parse() {
        DialectPattern result;
        result.root = ParseAlternation();
        if (!AtEnd()) {
            Fail("Unbalanced parentheses", pos_);
        }
        result.groupCount = groupCount_;
        return result;
    }

private:
    struct ClassItem {
        int byte = -1;  // -1: not a single byte but `set`, one of \d \w \s and their negations
        ByteSet set;
    };

    [[noreturn]] void Fail(std::string_view diagnosis, std::size_t position) const {
        throw PatternError(std::string(diagnosis) + " (pos " + std::to_string(position) + ")");
    }

    bool AtEnd() const { return pos_ >= pattern_.size(); }
    char Peek() const { return pattern_[pos_]; }
    bool PeekIs(char c) const { return !AtEnd() && pattern_[pos_] == c; }

    DialectNode Node(DialectNode::Kind kind) const {
        DialectNode node;
        node.kind = kind;
        node.position = pos_;
        return node;
    }

    DialectNode ByteNode(ByteSet set) const {
        DialectNode node = Node(DialectNode::Kind::Bytes);
        node.bytes = set;
        return node;
    }

    DialectNode Literal(unsigned char byte) const {
        ByteSet set;
        set.Set(byte);
        return ByteNode(switches_.caseless ? FoldCase(set) : set);
    }

    DialectNode AssertionNode(DialectNode::Assertion assertion) const {
        DialectNode node = Node(DialectNode::Kind::Assertion);
        node.assertion = assertion;
        return node;
    }

    DialectNode Nothing() const { return Node(DialectNode::Kind::Sequence); }

    DialectNode ParseAlternation() {
        DialectNode alternation = Node(DialectNode::Kind::Alternation);
        alternation.children.push_back(ParseBranch());
        while (PeekIs('|')) {
            ++pos_;
            alternation.children.push_back(ParseBranch());
        }
        if (alternation.children.size() == 1) {
            return std::move(alternation.children.front());
        }
        alternation.position = pos_;
        return alternation;
    }

    DialectNode ParseBranch() {
        DialectNode sequence = Node(DialectNode::Kind::Sequence);
        // The pieces gather in pieces_ and move out at once: one allocation of the right size
        // instead of a vector of large nodes grown step by step.
        const std::size_t mark = pieces_.size();
        while (!AtEnd() && Peek() != '|' && Peek() != ')') {
            ParsePiece(pieces_);
        }
        if (depth_ == 0 && mark == 0) {
            // A branch of the whole pattern, most often the whole of it: taken as it is.
            sequence.children = std::move(pieces_);
            pieces_.clear();
        } else {
            sequence.children.assign(std::make_move_iterator(pieces_.begin() + mark),
                                     std::make_move_iterator(pieces_.end()));
            pieces_.resize(mark);
        }
        sequence.position = pos_;
        return sequence;
    }

    void ParsePiece(std::vector<DialectNode>& sequence) {
        const char c = Peek();
        if (c == '*' || c == '+' || c == '?') {
            Fail("Quantifier follows nothing", pos_ + 1);
        }
        DialectNode atom = ParseAtom();
        if (AtEnd() || !IsQuantifierStart(Peek())) {
            if (!IsNothing(atom)) {
                sequence.push_back(std::move(atom));
            }
            return;
        }

        const char quantifier = Peek();
        if (quantifier != '?' && !HasWidth(atom)) {
            Fail("Quantifier operand could be empty", pos_);
        }
        DialectNode repeat = Node(DialectNode::Kind::Repeat);
        switch (quantifier) {
            case '*':
                ++pos_;
                break;
            case '+':
                repeat.min = 1;
                ++pos_;
                break;
            case '?':
                repeat.max = 1;
                ++pos_;
                break;
            default:
                ParseBraces(repeat);
                break;
        }
        // Under (?-g) every quantifier is lazy, with or without the "?".
        repeat.greedy = switches_.greedy;
        if (PeekIs('?')) {
            repeat.greedy = false;
            ++pos_;
        }
        if (!AtEnd() && IsQuantifierStart(Peek())) {
            Fail("Nested quantifier", pos_);
        }
        if (IsNothing(atom)) {
            return;
        }
        repeat.position = pos_;
        repeat.children.push_back(std::move(atom));
        sequence.push_back(std::move(repeat));
    }

    void ParseBraces(DialectNode& repeat) {
        ++pos_;
        const std::optional<std::size_t> min = ReadCount();
        if (!min) {
            Fail("Invalid repetition braces", pos_);
        }
        std::optional<std::size_t> max = min;
        if (PeekIs(',')) {
            ++pos_;
            max = ReadCount();
        }
        if (!PeekIs('}')) {
            Fail("Invalid repetition braces", pos_);
        }
        const std::size_t close = pos_++;
        if (*min > kMaxRepeatCount || (max && *max > kMaxRepeatCount)) {
            Fail("Repetition count too large", close);
        }
        if (max && *min > *max) {
            Fail("Repetition minimum greater than maximum", close);
        }
        repeat.min = *min;
        repeat.max = max;
    }

    // Decimal digits, saturated just above the largest count allowed.
    std::optional<std::size_t> ReadCount() {
        if (AtEnd() || !IsDigit(Peek())) {
            return std::nullopt;
        }
        std::size_t value = 0;
        while (!AtEnd() && IsDigit(Peek())) {
            value =
                std::min(value * 10 + static_cast<std::size_t>(Peek() - '0'), kMaxRepeatCount + 1);
            ++pos_;
        }
        return value;
    }

    DialectNode ParseAtom() {
        const char c = Peek();
        if (switches_.extended && (IsExtendedSpace(c) || c == '#')) {
            SkipExtendedSpace();
            return Nothing();
        }
        switch (c) {
            case '.':
                ++pos_;
                return ByteNode(switches_.dotAll ? ~ByteSet() : ~LineBreakBytes());
            case '^':
                ++pos_;
                return AssertionNode(switches_.multiLine ? DialectNode::Assertion::LineStart
                                                         : DialectNode::Assertion::TextStart);
            case '$':
                ++pos_;
                return AssertionNode(switches_.multiLine ? DialectNode::Assertion::LineEnd
                                                         : DialectNode::Assertion::TextEnd);
            case '[':
                return ParseClass();
            case '(':
                return ParseGroup();
            case '\\':
                return ParseEscape();
            default:
                // A "{" that no atom precedes is a plain character.
                ++pos_;
                return Literal(static_cast<unsigned char>(c));
        }
    }

    // Spacing and "#" comments up to the end of the line are left out under (?x).
    void SkipExtendedSpace() {
        while (!AtEnd()) {
            if (IsExtendedSpace(Peek())) {
                ++pos_;
            } else if (Peek() == '#') {
                while (!AtEnd() && Peek() != '\n' && Peek() != '\r') {
                    ++pos_;
                }
            } else {
                break;
            }
        }
    }

    DialectNode ParseGroup() {
        ++pos_;
        if (!PeekIs('?')) {
            return ParseGroupBody(++groupCount_);
        }
        ++pos_;
        if (PeekIs('#')) {
            const std::size_t close = pattern_.find(')', pos_);
            if (close == std::string_view::npos) {
                Fail("Unclosed comment", pattern_.size());
            }
            pos_ = close + 1;
            return Nothing();
        }
        if (PeekIs(':')) {
            ++pos_;
            return ParseGroupBody(0);
        }
        ParseSwitches();
        return Nothing();
    }

    DialectNode ParseGroupBody(int group) {
        if (++depth_ > kMaxNesting) {
            Fail("Parentheses nested too deeply", pos_);
        }
        DialectNode node = Node(DialectNode::Kind::Group);
        node.group = group;
        node.children.push_back(ParseAlternation());
        if (AtEnd()) {
            Fail("Unbalanced parentheses", pos_);
        }
        ++pos_;
        --depth_;
        node.position = pos_;
        return node;
    }

    // "(?i)", "(?-s)", "(?im-x)", ...: they hold from here to the end of the pattern.
    void ParseSwitches() {
        const std::size_t close = pattern_.find(')', pos_);
        if (close == std::string_view::npos) {
            Fail("Unrecognised group or switch", pattern_.size());
        }
        Switches next = switches_;
        bool on = true;
        for (std::size_t i = pos_; i < close; ++i) {
            char letter = pattern_[i];
            if (letter >= 'A' && letter <= 'Z') {
                letter = static_cast<char>(letter - 'A' + 'a');
            }
            switch (letter) {
                case '-':
                    on = false;
                    break;
                case 'i':
                    next.caseless = on;
                    break;
                case 's':
                    next.dotAll = on;
                    break;
                case 'g':
                    next.greedy = on;
                    break;
                case 'm':
                    next.multiLine = on;
                    break;
                case 'x':
                    next.extended = on;
                    break;
                case 'r':
                    // Ranges of Russian letters in Windows-1251; nothing to do for byte ranges.
                    break;
                default:
                    Fail("Unrecognised group or switch", close);
            }
        }
        switches_ = next;
        pos_ = close + 1;
    }

    DialectNode ParseEscape() {
        ++pos_;
        if (AtEnd()) {
            Fail("Trailing backslash", pos_);
        }
        const char c = Peek();
        ++pos_;
        if (const std::optional<ByteSet> set = ShorthandSet(c)) {
            return ByteNode(*set);
        }
        switch (c) {
            case 'b':
                return AssertionNode(DialectNode::Assertion::WordBoundary);
            case 'B':
                return AssertionNode(DialectNode::Assertion::NotWordBoundary);
            case 'A':
                return AssertionNode(DialectNode::Assertion::TextStart);
            case 'Z':
                return AssertionNode(DialectNode::Assertion::TextEnd);
            default:
                break;
        }
        if (c >= '1' && c <= '9') {
            // One digit only: "\10" is group 1 followed by "0".
            DialectNode node = Node(DialectNode::Kind::BackReference);
            node.group = c - '0';
            node.caseless = switches_.caseless;
            return node;
        }
        return Literal(EscapedByte(c));
    }

    // The byte that "\" and `c` stand for, `c` already read.
    unsigned char EscapedByte(char c) {
        switch (c) {
            case 't':
                return '\t';
            case 'n':
                return '\n';
            case 'r':
                return '\r';
            case 'f':
                return '\f';
            case 'a':
                return 0x07;
            case 'e':
                return 0x1b;
            case 'x':
                return ParseHexCode();
            default:
                // Any other character stands for itself, \h, \v, \c, \0 and \Q included.
                return static_cast<unsigned char>(c);
        }
    }

    // Two hex digits, or any number of them in braces with a value up to FF.
    unsigned char ParseHexCode() {
        unsigned value = 0;
        if (PeekIs('{')) {
            ++pos_;
            for (;;) {
                if (AtEnd()) {
                    Fail("Invalid hexadecimal escape", pos_);
                }
                if (Peek() == '}') {
                    ++pos_;
                    return static_cast<unsigned char>(value);
                }
                const int digit = HexValue(Peek());
                if (digit < 0) {
                    Fail("Invalid hexadecimal escape", pos_);
                }
                value = value * 16 + static_cast<unsigned>(digit);
                if (value > 0xff) {
                    Fail("Hexadecimal code too large", pos_);
                }
                ++pos_;
            }
        }
        for (int i = 0; i < 2; ++i) {
            const int digit = AtEnd() ? -1 : HexValue(Peek());
            if (digit < 0) {
                Fail("Invalid hexadecimal escape", pos_);
            }
            value = value * 16 + static_cast<unsigned>(digit);
            ++pos_;
        }
        return static_cast<unsigned char>(value);
    }

    DialectNode ParseClass() {
        ++pos_;
        const bool negated = PeekIs('^');
        if (negated) {
            ++pos_;
        }
        ByteSet set;
        // The last single byte, which a following "-" turns into the start of a range; -1: none.
        int rangeStart = -1;
        bool first = true;
        for (;;) {
            if (AtEnd()) {
                Fail("Unbalanced brackets", pos_);
            }
            // "]" right after "[" or "[^" is a member, not the end.
            if (Peek() == ']' && !first) {
                ++pos_;
                break;
            }
            first = false;
            if (Peek() == '-' && rangeStart >= 0 && pos_ + 1 < pattern_.size() &&
                pattern_[pos_ + 1] != ']') {
                ++pos_;
                const std::size_t endAt = pos_;
                const ClassItem end = ParseClassItem();
                if (end.byte < 0) {
                    Fail("Class shorthand cannot end a range", endAt);
                }
                if (end.byte < rangeStart) {
                    Fail("Invalid range in character class", endAt);
                }
                set |= ByteRange(static_cast<unsigned char>(rangeStart),
                                 static_cast<unsigned char>(end.byte));
                rangeStart = -1;
                continue;
            }
            const ClassItem item = ParseClassItem();
            if (item.byte >= 0) {
                set.Set(static_cast<unsigned>(item.byte));
            } else {
                set |= item.set;
            }
            rangeStart = item.byte;
        }
        if (switches_.caseless) {
            set = FoldCase(set);
        }
        return ByteNode(negated ? ~set : set);
    }

    ClassItem ParseClassItem() {
        ClassItem item;
        if (Peek() != '\\') {
            item.byte = static_cast<unsigned char>(Peek());
            ++pos_;
            return item;
        }
        ++pos_;
        if (AtEnd()) {
            Fail("Trailing backslash", pos_);
        }
        const char c = Peek();
        ++pos_;
        if (const std::optional<ByteSet> set = ShorthandSet(c)) {
            item.set = *set;
        } else {
            // Inside a class \b, \A, \Z and digits are plain characters.
            item.byte = EscapedByte(c);
        }
        return item;
    }

    std::string_view pattern_;
    std::size_t pos_ = 0;
    Switches switches_;
    int groupCount_ = 0;
    int depth_ = 0;
    std::vector<DialectNode> pieces_;  // of the branches being read, innermost last
};

// PCRE2 text for one byte: letters and digits as they are, everything else as a hex escape so
// that no byte can be read as syntax.
void AppendByte(std::string& out, unsigned byte) {
    const bool alnum = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= 'a' && byte <= 'z');
    if (alnum) {
        out += static_cast<char>(byte);
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    const char escape[] = {'\\', 'x', '{', kHex[byte >> 4], kHex[byte & 0xf], '}'};
    out.append(escape, sizeof escape);
}

void AppendByteSet(std::string& out, const ByteSet& set) {
    // Most sets are one byte; the words spare a test of each of the 256.
    std::uint64_t words[4];
    unsigned bits = 0;
    for (unsigned word = 0; word < 4; ++word) {
        words[word] = set.Word(word);
        bits += words[word] == 0 ? 0 : (words[word] & (words[word] - 1)) == 0 ? 1 : 2;
    }
    const auto test = [&](unsigned c) { return ((words[c >> 6] >> (c & 63)) & 1) != 0; };
    if (bits == 1) {
        for (unsigned word = 0; word < 4; ++word) {
            if (words[word] != 0) {
                AppendByte(out, 64 * word + static_cast<unsigned>(std::countr_zero(words[word])));
                return;
            }
        }
    }
    if (bits == 0) {
        out += "[^\\x{00}-\\x{ff}]";
        return;
    }
    out += '[';
    for (unsigned c = 0; c < 256; ++c) {
        if (!test(c)) {
            continue;
        }
        unsigned last = c;
        while (last + 1 < 256 && test(last + 1)) {
            ++last;
        }
        AppendByte(out, c);
        if (last > c) {
            if (last > c + 1) {
                out += '-';
            }
            AppendByte(out, last);
        }
        c = last;
    }
    out += ']';
}

std::string QuantifierText(const DialectNode& repeat) {
    std::string text;
    if (repeat.min == 0 && !repeat.max) {
        text = "*";
    } else if (repeat.min == 1 && !repeat.max) {
        text = "+";
    } else if (repeat.min == 0 && repeat.max == 1) {
        text = "?";
    } else if (repeat.max == repeat.min) {
        text = "{" + std::to_string(repeat.min) + "}";
    } else {
        text = "{" + std::to_string(repeat.min) + "," +
               (repeat.max ? std::to_string(*repeat.max) : std::string()) + "}";
    }
    return repeat.greedy ? text : text + "?";
}

// The word characters are 0-9, A-Z, a-z and "_", whatever PCRE2's tables say.
constexpr std::string_view kWordClass = "[0-9A-Z_a-z]";

std::string AssertionText(DialectNode::Assertion assertion) {
    const std::string word(kWordClass);
    switch (assertion) {
        case DialectNode::Assertion::TextStart:
            return "\\A";
        case DialectNode::Assertion::TextEnd:
            // Not "$" or "\Z": those also match before a final line break.
            return "\\z";
        case DialectNode::Assertion::LineStart:
            // CR LF is one line break: no line starts between its two bytes.
            return "(?:\\A|(?<=\\n)|(?<=\\r)(?!\\n))";
        case DialectNode::Assertion::LineEnd:
            return "(?:\\z|(?=\\r)|(?<!\\r)(?=\\n))";
        case DialectNode::Assertion::WordBoundary:
            return "(?:(?<=" + word + ")(?!" + word + ")|(?<!" + word + ")(?=" + word + "))";
        case DialectNode::Assertion::NotWordBoundary:
            return "(?:(?<=" + word + ")(?=" + word + ")|(?<!" + word + ")(?!" + word + "))";
    }
    return {};
}

class Emitter {
public:
    Emitter(int groupCount, std::size_t patternLength) : groupCount_(groupCount) {
        // Most bytes come out as themselves or as a short escape.
        out_.text.reserve(2 * patternLength + 16);
        out_.sourcePositions.reserve(2 * patternLength + 17);
    }

    void Emit(const DialectNode& node) {
        switch (node.kind) {
            case DialectNode::Kind::Bytes:
                AppendByteSet(out_.text, node.bytes);
                Mark(node.position);
                break;
            case DialectNode::Kind::Sequence:
                for (const DialectNode& child : node.children) {
                    Emit(child);
                }
                break;
            case DialectNode::Kind::Alternation:
                // Only ever the whole pattern or the whole of a group, so no brackets needed.
                for (std::size_t i = 0; i < node.children.size(); ++i) {
                    if (i > 0) {
                        Append("|", node.children[i - 1].position);
                    }
                    Emit(node.children[i]);
                }
                break;
            case DialectNode::Kind::Group:
                Append(node.group > 0 ? "(" : "(?:", node.position);
                Emit(node.children.front());
                Append(")", node.position);
                break;
            case DialectNode::Kind::Repeat: {
                const DialectNode& operand = node.children.front();
                const bool bracket = operand.kind != DialectNode::Kind::Bytes &&
                                     operand.kind != DialectNode::Kind::Group;
                if (bracket) {
                    Append("(?:", node.position);
                }
                Emit(operand);
                if (bracket) {
                    Append(")", node.position);
                }
                Append(QuantifierText(node), node.position);
                break;
            }
            case DialectNode::Kind::Assertion:
                Append(AssertionText(node.assertion), node.position);
                break;
            case DialectNode::Kind::BackReference:
                if (node.group > groupCount_) {
                    // No such group: the reference compiles and never matches.
                    Append("(*FAIL)", node.position);
                } else {
                    const std::string reference = "\\g{" + std::to_string(node.group) + "}";
                    Append(node.caseless ? "(?i:" + reference + ")" : reference, node.position);
                }
                break;
        }
    }

    Pcre2Pattern Finish(std::size_t patternLength) && {
        out_.sourcePositions.push_back(patternLength);
        return std::move(out_);
    }

private:
    void Append(std::string_view text, std::size_t position) {
        out_.text += text;
        Mark(position);
    }
    // The bytes written since the last mark came from `position`.
    void Mark(std::size_t position) { out_.sourcePositions.resize(out_.text.size(), position); }

    int groupCount_;
    Pcre2Pattern out_;
};

// A set of texts that stands for "one of these": sorted, without repeats, in ASCII lower case,
// to be looked for in the lowered subject.
using TextSet = std::vector<std::string>;

// What the tree says about the texts a node can match: every match is one of `exact`, or when
// that is unknown, begins with one of `prefixes`, ends with one of `suffixes` and contains a text
// of each of `clauses` (best first). A set holding the empty text says nothing.
struct TextFacts {
    std::optional<TextSet> exact;
    TextSet prefixes;
    TextSet suffixes;
    std::vector<TextSet> clauses;
};

TextFacts Unknown() {
    TextFacts facts;
    facts.prefixes = {std::string()};
    facts.suffixes = {std::string()};
    return facts;
}

// Bounds that keep the facts small; past them texts rule out little more.
constexpr std::size_t kMaxRequiredText = 64;
constexpr std::size_t kMaxTextsPerSet = 8;
constexpr std::size_t kMaxClausesKept = 6;  // of one node, while the tree is walked
constexpr std::size_t kMaxClauses = 3;      // of a pattern
// A repeat's operand is written out this many times at most; the facts of X{4} hold for X{9}.
constexpr std::size_t kMaxUnrolled = 4;

void SortUnique(TextSet& set) {
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
}

TextSet Cross(const TextSet& left, const TextSet& right) {
    TextSet both;
    both.reserve(left.size() * right.size());
    for (const std::string& a : left) {
        for (const std::string& b : right) {
            both.push_back(a + b);
        }
    }
    SortUnique(both);
    return both;
}

bool Fits(const TextSet& set) {
    return set.size() <= kMaxTextsPerSet &&
           std::all_of(set.begin(), set.end(),
                       [](const std::string& text) { return text.size() <= kMaxRequiredText; });
}

// Which end of the texts a cut keeps.
enum class End { Start, Finish };

// Texts in the order of their bytes read from `end` inwards, as unsigned bytes.
bool ReadFromLess(End end, std::string_view a, std::string_view b) {
    if (end == End::Start) {
        return a < b;
    }
    return std::lexicographical_compare(
        a.rbegin(), a.rend(), b.rbegin(), b.rend(), [](char x, char y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
}

// The texts of `set` cut to their first (or last) `length` bytes, without those that begin (or
// end) with another: the same set of prefixes (or suffixes) in fewer words.
TextSet CutEnds(const TextSet& set, std::size_t length, End end) {
    // Views of the cut texts: only the texts kept are copied.
    std::vector<std::string_view> cut;
    cut.reserve(set.size());
    for (const std::string& text : set) {
        const std::string_view view(text);
        cut.push_back(end == End::Start || view.size() <= length
                          ? view.substr(0, length)
                          : view.substr(view.size() - length));
    }
    std::sort(cut.begin(), cut.end(),
              [end](std::string_view a, std::string_view b) { return ReadFromLess(end, a, b); });
    cut.erase(std::unique(cut.begin(), cut.end()), cut.end());
    TextSet kept;
    for (const std::string_view text : cut) {
        // Sorted, a text's shortest prefix (or suffix) in the set is the last one kept before it.
        if (kept.empty() ||
            !(end == End::Start ? text.starts_with(kept.back()) : text.ends_with(kept.back()))) {
            kept.emplace_back(text);
        }
    }
    return kept;
}

// Too many prefixes (or suffixes) are cut to a shorter common length, which the texts still
// begin (or end) with.
TextSet EndSet(const TextSet& set, End end) {
    TextSet kept = CutEnds(set, kMaxRequiredText, end);
    if (kept.size() <= kMaxTextsPerSet) {
        return kept;
    }
    // A shorter cut keeps no more texts than a longer one.
    std::size_t fits = 0;  // the empty text, one
    std::size_t tooMany = kMaxRequiredText;
    while (tooMany - fits > 1) {
        const std::size_t length = fits + (tooMany - fits) / 2;
        if (CutEnds(set, length, end).size() <= kMaxTextsPerSet) {
            fits = length;
        } else {
            tooMany = length;
        }
    }
    return CutEnds(set, fits, end);
}

TextSet PrefixSet(const TextSet& set) {
    return EndSet(set, End::Start);
}

TextSet SuffixSet(const TextSet& set) {
    TextSet suffixes = EndSet(set, End::Finish);
    SortUnique(suffixes);
    return suffixes;
}

// The same clause in fewer words: a text that contains another of the clause adds nothing.
// Empty when the clause says nothing, as one with the empty text does.
TextSet Clause(const TextSet& set) {
    // So many alternatives say little, and would cost much to sort out.
    if (set.size() > kMaxTextsPerSet * kMaxTextsPerSet) {
        return {};
    }
    // Views of the cut texts: only the texts kept are copied.
    std::vector<std::string_view> cut;
    std::vector<std::string_view> kept;
    cut.reserve(set.size());
    for (std::size_t length = kMaxRequiredText;; --length) {
        cut.clear();
        for (const std::string& text : set) {
            cut.push_back(std::string_view(text).substr(0, length));
        }
        std::sort(cut.begin(), cut.end(), [](std::string_view a, std::string_view b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        if (cut.empty() || cut.front().empty()) {
            return {};
        }
        kept.clear();
        for (const std::string_view text : cut) {
            const auto within = [&](std::string_view shorter) {
                return text.find(shorter) != std::string_view::npos;
            };
            if (std::none_of(kept.begin(), kept.end(), within)) {
                kept.push_back(text);
            }
        }
        if (kept.size() <= kMaxTextsPerSet) {
            std::sort(kept.begin(), kept.end());
            return TextSet(kept.begin(), kept.end());
        }
    }
}

// How seldom a clause can be expected to hold: each text about as rare as eight choices a byte.
double Rarity(const TextSet& clause) {
    double chance = 0;
    for (const std::string& text : clause) {
        chance += std::pow(8.0, -static_cast<double>(text.size()));
    }
    return -std::log(chance);
}

// Whether every text of `clause` contains a text of `other`, which then follows from it.
bool Implies(const TextSet& clause, const TextSet& other) {
    return std::all_of(clause.begin(), clause.end(), [&](const std::string& text) {
        return std::any_of(other.begin(), other.end(), [&](const std::string& part) {
            return text.find(part) != std::string::npos;
        });
    });
}

// The first `pruned` clauses come out of an earlier Prune, and are in their fewest words already:
// Clause leaves such a clause as it is.
void Prune(std::vector<TextSet>& clauses, std::size_t most, std::size_t pruned = 0) {
    // One clause, as an exact set gives, has no other to follow from or to be ranked against.
    if (clauses.size() == 1) {
        TextSet normal = Clause(clauses.front());
        clauses.clear();
        if (!normal.empty() && most > 0) {
            clauses.push_back(std::move(normal));
        }
        return;
    }
    std::vector<TextSet> said;
    said.reserve(clauses.size());
    for (std::size_t i = 0; i < clauses.size(); ++i) {
        if (i < pruned) {
            said.push_back(std::move(clauses[i]));
            continue;
        }
        TextSet normal = Clause(clauses[i]);
        if (!normal.empty()) {
            said.push_back(std::move(normal));
        }
    }
    std::sort(said.begin(), said.end());
    said.erase(std::unique(said.begin(), said.end()), said.end());
    std::vector<bool> implied(said.size(), false);
    for (std::size_t i = 0; i < said.size(); ++i) {
        for (std::size_t j = 0; j < said.size() && !implied[i]; ++j) {
            implied[i] = j != i && Implies(said[j], said[i]);
        }
    }
    clauses.clear();
    for (std::size_t i = 0; i < said.size(); ++i) {
        if (!implied[i]) {
            clauses.push_back(std::move(said[i]));
        }
    }
    std::vector<std::pair<double, std::size_t>> order;
    for (std::size_t i = 0; i < clauses.size(); ++i) {
        order.emplace_back(-Rarity(clauses[i]), i);
    }
    std::sort(order.begin(), order.end());
    std::vector<TextSet> best;
    for (std::size_t i = 0; i < order.size() && i < most; ++i) {
        best.push_back(std::move(clauses[order[i].second]));
    }
    clauses = std::move(best);
}

TextFacts Exact(TextSet texts) {
    TextFacts facts;
    facts.exact = std::move(texts);
    return facts;
}

// The same facts told without `exact`. The prefixes or suffixes that the caller has no use for
// are left empty: working them out is much of the cost.
TextFacts Loose(TextFacts facts, bool prefixes = true, bool suffixes = true) {
    if (facts.exact) {
        if (prefixes) {
            facts.prefixes = PrefixSet(*facts.exact);
        }
        if (suffixes) {
            facts.suffixes = SuffixSet(*facts.exact);
        }
        facts.clauses = {std::move(*facts.exact)};
        facts.exact.reset();
        Prune(facts.clauses, kMaxClausesKept);
    }
    return facts;
}

TextFacts Concatenate(TextFacts left, TextFacts right) {
    if (left.exact && right.exact && left.exact->size() == 1 && right.exact->size() == 1 &&
        left.exact->front().size() + right.exact->front().size() <= kMaxRequiredText) {
        left.exact->front() += right.exact->front();  // a run of plain bytes
        return left;
    }
    if (left.exact && right.exact) {
        TextSet both = Cross(*left.exact, *right.exact);
        if (Fits(both)) {
            return Exact(std::move(both));
        }
    }
    const std::optional<TextSet> leftExact = left.exact;
    const std::optional<TextSet> rightExact = right.exact;
    // An exact side gives its own prefixes or suffixes below.
    left = Loose(std::move(left), false, true);
    right = Loose(std::move(right), true, false);
    // Where the two meet, an end of the left part runs into a start of the right one.
    TextSet meeting = Cross(left.suffixes, right.prefixes);
    // An exact side is often its own set of prefixes or suffixes, as a short text is: the
    // meeting texts then serve again.
    TextFacts facts;
    if (!leftExact) {
        facts.prefixes = left.prefixes;
    } else if (*leftExact == left.suffixes) {
        facts.prefixes = PrefixSet(meeting);
    } else {
        facts.prefixes = PrefixSet(Cross(*leftExact, right.prefixes));
    }
    if (!rightExact) {
        facts.suffixes = right.suffixes;
    } else if (*rightExact == right.prefixes) {
        facts.suffixes = SuffixSet(meeting);
    } else {
        facts.suffixes = SuffixSet(Cross(left.suffixes, *rightExact));
    }
    facts.clauses = std::move(left.clauses);
    facts.clauses.insert(facts.clauses.end(), std::make_move_iterator(right.clauses.begin()),
                         std::make_move_iterator(right.clauses.end()));
    const std::size_t pruned = facts.clauses.size();
    facts.clauses.push_back(std::move(meeting));
    facts.clauses.push_back(facts.prefixes);
    facts.clauses.push_back(facts.suffixes);
    Prune(facts.clauses, kMaxClausesKept, pruned);
    return facts;
}

// A huge pattern is read no further than this many nodes, so that it costs no more than a large
// one: what is not read is taken as unknown, which is always sound.
constexpr std::size_t kMaxNodesRead = 1000;

// The one lowered text of a byte set of one byte, or of both cases of one letter; none for any
// other set.
std::optional<char> LoneLoweredByte(const ByteSet& set) {
    unsigned found[3];
    unsigned count = 0;
    for (unsigned word = 0; word < 4 && count < 3; ++word) {
        for (std::uint64_t bits = set.Word(word); bits != 0 && count < 3; bits &= bits - 1) {
            found[count++] = 64 * word + static_cast<unsigned>(std::countr_zero(bits));
        }
    }
    const auto lowered = [](unsigned c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    };
    if (count == 1) {
        return lowered(found[0]);
    }
    if (count == 2 && found[0] >= 'A' && found[0] <= 'Z' && found[1] == found[0] + ('a' - 'A')) {
        return lowered(found[0]);
    }
    return std::nullopt;
}

bool NoTextBeginsTheNext(const TextSet& sorted) {
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i].starts_with(sorted[i - 1])) {
            return false;
        }
    }
    return true;
}

TextFacts Facts(const DialectNode& node, std::size_t& budget) {
    if (budget == 0) {
        return Unknown();
    }
    --budget;
    switch (node.kind) {
        case DialectNode::Kind::Bytes: {
            // A caseless letter is one lowered text; wide sets say too little to list.
            if (node.bytes.Count() > 2 * kMaxTextsPerSet) {
                return Unknown();
            }
            TextSet texts;
            for (unsigned word = 0; word < 4; ++word) {
                for (std::uint64_t bits = node.bytes.Word(word); bits != 0; bits &= bits - 1) {
                    const unsigned c = 64 * word + static_cast<unsigned>(std::countr_zero(bits));
                    const bool upper = c >= 'A' && c <= 'Z';
                    texts.emplace_back(1, static_cast<char>(upper ? c + ('a' - 'A') : c));
                }
            }
            SortUnique(texts);
            return !texts.empty() && texts.size() <= kMaxTextsPerSet ? Exact(std::move(texts))
                                                                     : Unknown();
        }
        case DialectNode::Kind::Assertion:
            return Exact({std::string()});  // zero width: its neighbours stay adjacent
        case DialectNode::Kind::BackReference:
            return Unknown();
        case DialectNode::Kind::Group:
            return Facts(node.children.front(), budget);
        case DialectNode::Kind::Sequence: {
            TextFacts facts = Exact({std::string()});
            // Whether one byte put after every exact text keeps them in order: it does unless a
            // text begins the next one, and once none does, none ever will.
            bool orderKept = false;
            for (const DialectNode& child : node.children) {
                if (budget == 0) {
                    return Concatenate(std::move(facts), Unknown());
                }
                // A plain byte after plain bytes, the bulk of most patterns, lengthens the text
                // as Concatenate would, without building facts for it.
                if (child.kind == DialectNode::Kind::Bytes && facts.exact &&
                    std::all_of(
                        facts.exact->begin(), facts.exact->end(),
                        [](const std::string& text) { return text.size() < kMaxRequiredText; })) {
                    if (const std::optional<char> byte = LoneLoweredByte(child.bytes)) {
                        --budget;
                        if (!orderKept) {
                            orderKept = NoTextBeginsTheNext(*facts.exact);
                        }
                        for (std::string& text : *facts.exact) {
                            text += *byte;
                        }
                        // "" < "." but ".k" < "k": the set is sorted again, as Cross does.
                        if (!orderKept) {
                            std::sort(facts.exact->begin(), facts.exact->end());
                        }
                        continue;
                    }
                }
                facts = Concatenate(std::move(facts), Facts(child, budget));
                orderKept = false;
            }
            return facts;
        }
        case DialectNode::Kind::Alternation: {
            if (node.children.empty()) {
                return Unknown();
            }
            std::vector<TextFacts> each;
            TextSet exact;
            bool allExact = true;
            for (const DialectNode& child : node.children) {
                if (budget == 0) {
                    return Unknown();
                }
                each.push_back(Facts(child, budget));
                if (each.back().exact) {
                    exact.insert(exact.end(), each.back().exact->begin(), each.back().exact->end());
                } else {
                    allExact = false;
                }
            }
            SortUnique(exact);
            if (allExact && exact.size() <= kMaxTextsPerSet) {
                return Exact(std::move(exact));
            }
            TextSet prefixes;
            TextSet suffixes;
            TextSet clause;  // the best clause of each alternative, if all have one
            bool allClauses = true;
            for (TextFacts& facts : each) {
                facts = Loose(std::move(facts));
                prefixes.insert(prefixes.end(), facts.prefixes.begin(), facts.prefixes.end());
                suffixes.insert(suffixes.end(), facts.suffixes.begin(), facts.suffixes.end());
                if (facts.clauses.empty()) {
                    allClauses = false;
                } else {
                    const TextSet& best = facts.clauses.front();
                    clause.insert(clause.end(), best.begin(), best.end());
                }
            }
            TextFacts facts;
            facts.prefixes = PrefixSet(prefixes);
            facts.suffixes = SuffixSet(suffixes);
            if (allClauses) {
                facts.clauses.push_back(std::move(clause));
            }
            facts.clauses.push_back(facts.prefixes);
            facts.clauses.push_back(facts.suffixes);
            Prune(facts.clauses, kMaxClausesKept);
            return facts;
        }
        case DialectNode::Kind::Repeat: {
            if (node.max == std::size_t{0}) {
                return Exact({std::string()});
            }
            const TextFacts once = Facts(node.children.front(), budget);
            if (node.min == 0) {
                if (node.max == std::size_t{1} && once.exact) {
                    TextSet texts = *once.exact;
                    texts.emplace_back();
                    SortUnique(texts);
                    if (texts.size() <= kMaxTextsPerSet) {
                        return Exact(std::move(texts));
                    }
                }
                return Unknown();
            }
            // Every match is the operand at least `times` times over, at its start and its end.
            const std::size_t times = std::min(node.min, kMaxUnrolled);
            TextFacts facts = once;
            for (std::size_t i = 1; i < times; ++i) {
                facts = Concatenate(std::move(facts), once);
            }
            if (node.max != node.min || node.min > times) {
                facts = Loose(std::move(facts));
            }
            return facts;
        }
    }
    return Unknown();
}

std::size_t ShortestText(const TextSet& clause) {
    std::size_t shortest = kMaxRequiredText;
    for (const std::string& text : clause) {
        shortest = std::min(shortest, text.size());
    }
    return shortest;
}

}  // namespace

DialectPattern ParseDialect(std::string_view pattern) {
    return Parser(pattern).Parse();
}

std::size_t Pcre2Pattern::SourcePosition(std::size_t offset) const {
    if (sourcePositions.empty()) {
        return 0;
    }
    return sourcePositions[std::min(offset, sourcePositions.size() - 1)];
}

Pcre2Pattern TranslateToPcre2(const DialectPattern& pattern) {
    Emitter emitter(pattern.groupCount, pattern.root.position);
    emitter.Emit(pattern.root);
    return std::move(emitter).Finish(pattern.root.position);
}

std::vector<std::vector<std::string>> RequiredClauses(const DialectNode& node) {
    std::size_t budget = kMaxNodesRead;
    TextFacts facts = Facts(node, budget);
    // One exact text, as most list entries are, is its own clause.
    if (facts.exact && facts.exact->size() == 1) {
        if (facts.exact->front().empty()) {
            return {};
        }
        return {std::move(*facts.exact)};
    }
    std::vector<TextSet> clauses = Loose(std::move(facts), false, false).clauses;
    // Nearly every key holds any one byte: such a clause is kept only when nothing better is.
    if (!clauses.empty() && ShortestText(clauses.front()) > 1) {
        std::erase_if(clauses, [](const TextSet& clause) { return ShortestText(clause) <= 1; });
    }
    if (clauses.size() > kMaxClauses) {
        clauses.resize(kMaxClauses);
    }
    return clauses;
}

std::string RequiredText(const DialectNode& node) {
    std::string longest;
    for (const TextSet& clause : RequiredClauses(node)) {
        if (clause.size() == 1 && clause.front().size() > longest.size()) {
            longest = clause.front();
        }
    }
    return longest;
}

}  // namespace tarvik
