#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

// Finds which of a fixed set of texts occur in a subject, in one pass over the subject
// (Aho-Corasick). Built once; Scan keeps no state between calls.
class LiteralScanner {
public:
    // `texts` need not be distinct; an empty text occurs in every subject.
    explicit LiteralScanner(const std::vector<std::string>& texts);

    // Calls `found(index)` once for each text of the set that occurs in `subject`, in no
    // particular order; `seen` is scratch space the caller keeps between scans.
    template <typename Found>
    void Scan(std::string_view subject, std::vector<std::uint32_t>& seen, Found&& found) const;

private:
    struct Node {
        std::uint32_t firstChild = 0;
        std::uint32_t childCount = 0;
        std::uint32_t fail = 0;
        std::uint32_t outputLink = kNone;  // nearest node on the fail chain that ends texts
        std::uint32_t textsBegin = 0;      // into textsAt_: the texts that end here
        std::uint32_t textsEnd = 0;
        unsigned char label = 0;
    };
    static constexpr std::uint32_t kNone = 0xffffffffU;

    std::uint32_t Child(std::uint32_t node, unsigned char byte) const;
    std::uint32_t Step(std::uint32_t node, unsigned char byte) const;

    std::vector<Node> nodes_;
    std::vector<std::uint32_t> textsAt_;
};

template <typename Found>
void LiteralScanner::Scan(std::string_view subject, std::vector<std::uint32_t>& seen,
                          Found&& found) const {
    seen.clear();
    std::uint32_t state = 0;
    const auto report = [&](std::uint32_t node) {
        for (; node != kNone; node = nodes_[node].outputLink) {
            // The rest of the chain was reported when this node was first seen.
            if (std::find(seen.begin(), seen.end(), node) != seen.end()) {
                return;
            }
            seen.push_back(node);
            const Node& n = nodes_[node];
            for (std::uint32_t i = n.textsBegin; i < n.textsEnd; ++i) {
                found(textsAt_[i]);
            }
        }
    };
    report(nodes_[0].textsEnd > nodes_[0].textsBegin ? 0 : kNone);
    for (const char c : subject) {
        state = Step(state, static_cast<unsigned char>(c));
        const Node& n = nodes_[state];
        report(n.textsEnd > n.textsBegin ? state : n.outputLink);
    }
}

}  // namespace tarvik
