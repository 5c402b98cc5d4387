#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

// Finds which of a fixed set of texts occur in a subject, in one pass over the subject. Built
// once; Scan keeps no state between calls. Short texts go through an automaton (Aho-Corasick);
// long ones are looked up by their first bytes at each place of the subject, behind a bit
// table small enough to stay in the cache: an automaton over thousands of long texts would
// miss the cache at nearly every byte.
class LiteralScanner {
public:
    // `texts` need not be distinct; an empty text occurs in every subject. `denseBytes` bounds
    // the table that lets the nodes nearest the root take each byte in one step.
    explicit LiteralScanner(const std::vector<std::string_view>& texts,
                            std::size_t denseBytes = kDefaultDenseBytes);
    explicit LiteralScanner(const std::vector<std::string>& texts,
                            std::size_t denseBytes = kDefaultDenseBytes);

    // Calls `found(index)` once for each text of the set that occurs in `subject`, in no
    // particular order; `seen` is scratch space the caller keeps between scans.
    template <typename Found>
    void Scan(std::string_view subject, std::vector<std::uint32_t>& seen, Found&& found) const;

    static constexpr std::size_t kDefaultDenseBytes = 256 * 1024;
    // Texts of this many bytes and more are the long ones.
    static constexpr std::size_t kAnchorBytes = 8;

private:
    static constexpr std::uint32_t kNone = 0xffffffffU;
    // A state is a node number, with this bit set when texts end at the node or on its fail
    // chain, so that most steps need not look further.
    static constexpr std::uint32_t kReports = 0x80000000U;

    // What a step needs of a node; the rest is kept apart so that this stays small.
    struct Node {
        std::uint32_t firstChild = 0;  // children are side by side, in byte order
        std::uint32_t fail = 0;
        std::uint16_t childCount = 0;
        bool reports = false;
    };
    struct Output {
        std::uint32_t link = kNone;    // nearest node on the fail chain that ends texts
        std::uint32_t textsBegin = 0;  // into textsAt_: the texts that end here
        std::uint32_t textsEnd = 0;
    };

    void AddLongTexts(const std::vector<std::string_view>& texts);
    std::uint32_t Child(std::uint32_t node, unsigned char byte) const;
    std::uint32_t Next(std::uint32_t node, unsigned char byte) const;

    std::vector<Node> nodes_;            // in breadth-first order
    std::vector<unsigned char> labels_;  // by node: the byte that leads to it
    std::vector<Output> outputs_;        // by node
    std::vector<std::uint32_t> textsAt_;
    // Bytes that no text tells apart share a class; class 0 is the bytes of no text.
    std::array<std::uint16_t, 256> classOf_{};
    std::uint32_t classCount_ = 1;
    // Nodes below denseCount_ have a row in dense_: the next state for each class, fail links
    // already followed. The rest search their children and fall back along fail links.
    std::uint32_t denseCount_ = 0;
    std::vector<std::uint32_t> dense_;

    // Long texts by anchor: kAnchorBytes bytes of the text, read as a number, from `offset` on.
    struct LongText {
        std::uint32_t index;  // in the texts given
        std::uint32_t begin;  // in longBytes_
        std::uint32_t size;
        std::uint32_t offset;
    };
    struct Anchor {
        std::uint64_t bytes = 0;
        std::uint32_t begin = 0;  // the texts with these first bytes: longTexts_[begin, end)
        std::uint32_t end = 0;    // equal to begin in an empty slot
    };
    static constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    static std::uint64_t AnchorAt(const char* at) {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, at, kAnchorBytes);
        return bytes;
    }
    template <typename Found>
    void FindLongAt(std::string_view subject, std::size_t at, std::uint64_t anchor,
                    std::uint64_t hash, std::vector<std::uint32_t>& seen, Found& found) const;

    std::vector<LongText> longTexts_;
    std::string longBytes_;
    // Anchors of long texts in open addressing, at the top bits of their hash times
    // kMultiplier; anchorBits_ has a bit set for the top bits of each such hash.
    std::vector<Anchor> anchors_;
    unsigned anchorShift_ = 64;
    std::vector<std::uint64_t> anchorBits_;
    unsigned bitShift_ = 64;
};

// The state after `byte` in state `node` (a node number without kReports).
inline std::uint32_t LiteralScanner::Next(std::uint32_t node, unsigned char byte) const {
    const std::uint32_t byteClass = classOf_[byte];
    if (byteClass == 0) {
        return nodes_[0].reports ? kReports : 0;
    }
    for (;;) {
        if (node < denseCount_) {
            return dense_[node * classCount_ + byteClass];
        }
        const Node& n = nodes_[node];
        for (std::uint32_t c = n.firstChild; c < n.firstChild + n.childCount; ++c) {
            if (labels_[c] == byte) {
                return nodes_[c].reports ? c | kReports : c;
            }
        }
        node = n.fail;
    }
}

template <typename Found>
void LiteralScanner::FindLongAt(std::string_view subject, std::size_t at, std::uint64_t anchor,
                                std::uint64_t hash, std::vector<std::uint32_t>& seen,
                                Found& found) const {
    const std::size_t mask = anchors_.size() - 1;
    for (std::size_t slot = hash >> anchorShift_;; slot = (slot + 1) & mask) {
        const Anchor& a = anchors_[slot];
        if (a.begin == a.end) {
            return;
        }
        if (a.bytes != anchor) {
            continue;
        }
        for (std::uint32_t i = a.begin; i < a.end; ++i) {
            const LongText& text = longTexts_[i];
            if (at < text.offset || subject.size() - (at - text.offset) < text.size ||
                std::memcmp(subject.data() + (at - text.offset), longBytes_.data() + text.begin,
                            text.size) != 0) {
                continue;
            }
            // Marked apart from the automaton's nodes, which stay below kReports.
            const std::uint32_t mark = i | kReports;
            if (std::find(seen.begin(), seen.end(), mark) == seen.end()) {
                seen.push_back(mark);
                found(text.index);
            }
        }
        return;
    }
}

template <typename Found>
void LiteralScanner::Scan(std::string_view subject, std::vector<std::uint32_t>& seen,
                          Found&& found) const {
    seen.clear();
    const auto report = [&](std::uint32_t node) {
        if (outputs_[node].textsEnd == outputs_[node].textsBegin) {
            node = outputs_[node].link;
        }
        for (; node != kNone; node = outputs_[node].link) {
            // The rest of the chain was reported when this node was first seen.
            if (std::find(seen.begin(), seen.end(), node) != seen.end()) {
                return;
            }
            seen.push_back(node);
            const Output& out = outputs_[node];
            for (std::uint32_t i = out.textsBegin; i < out.textsEnd; ++i) {
                found(textsAt_[i]);
            }
        }
    };
    if (nodes_[0].reports) {
        report(0);
    }
    std::uint32_t state = 0;
    for (const char c : subject) {
        state = Next(state & ~kReports, static_cast<unsigned char>(c));
        if ((state & kReports) != 0) {
            report(state & ~kReports);
        }
    }
    if (anchors_.empty() || subject.size() < kAnchorBytes) {
        return;
    }
    for (std::size_t at = 0; at + kAnchorBytes <= subject.size(); ++at) {
        const std::uint64_t anchor = AnchorAt(subject.data() + at);
        const std::uint64_t hash = anchor * kMultiplier;
        const std::uint64_t bit = hash >> bitShift_;
        if (((anchorBits_[bit / 64] >> (bit % 64)) & 1) != 0) {
            FindLongAt(subject, at, anchor, hash, seen, found);
        }
    }
}

}  // namespace tarvik
