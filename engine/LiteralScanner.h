#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

// Finds which of a fixed set of texts occur in a subject, in one pass over the subject
// (Aho-Corasick). Built once; Scan keeps no state between calls.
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
}

}  // namespace tarvik
