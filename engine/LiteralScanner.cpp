#include "LiteralScanner.h"

#include <algorithm>
#include <numeric>

namespace tarvik {

LiteralScanner::LiteralScanner(const std::vector<std::string>& texts) {
    // Texts in byte order: the texts below one trie node form a run, so the children of a node
    // can be laid out side by side, in breadth-first order.
    std::vector<std::uint32_t> order(texts.size());
    std::iota(order.begin(), order.end(), 0U);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });

    struct Pending {
        std::size_t begin;  // run of `order` below the node
        std::size_t end;
        std::size_t depth;
    };
    nodes_.emplace_back();
    std::vector<Pending> pending{{0, order.size(), 0}};  // indexed like nodes_
    for (std::uint32_t node = 0; node < nodes_.size(); ++node) {
        const Pending run = pending[node];
        std::size_t i = run.begin;
        nodes_[node].textsBegin = static_cast<std::uint32_t>(textsAt_.size());
        for (; i < run.end && texts[order[i]].size() == run.depth; ++i) {
            textsAt_.push_back(order[i]);
        }
        nodes_[node].textsEnd = static_cast<std::uint32_t>(textsAt_.size());
        nodes_[node].firstChild = static_cast<std::uint32_t>(nodes_.size());
        while (i < run.end) {
            const char byte = texts[order[i]][run.depth];
            std::size_t j = i;
            while (j < run.end && texts[order[j]][run.depth] == byte) {
                ++j;
            }
            Node child;
            child.label = static_cast<unsigned char>(byte);
            nodes_.push_back(child);
            pending.push_back({i, j, run.depth + 1});
            i = j;
        }
        nodes_[node].childCount =
            static_cast<std::uint32_t>(nodes_.size()) - nodes_[node].firstChild;
    }

    // Nodes are in breadth-first order, so a node's fail target is final before it is needed.
    for (std::uint32_t node = 0; node < nodes_.size(); ++node) {
        const Node parent = nodes_[node];
        for (std::uint32_t c = parent.firstChild; c < parent.firstChild + parent.childCount; ++c) {
            std::uint32_t fail = 0;
            if (node != 0) {
                fail = Step(parent.fail, nodes_[c].label);
            }
            nodes_[c].fail = fail;
            const Node& target = nodes_[fail];
            nodes_[c].outputLink = target.textsEnd > target.textsBegin ? fail : target.outputLink;
        }
    }
}

std::uint32_t LiteralScanner::Child(std::uint32_t node, unsigned char byte) const {
    const Node& n = nodes_[node];
    std::uint32_t low = n.firstChild;
    std::uint32_t high = n.firstChild + n.childCount;
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        if (nodes_[mid].label < byte) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low < n.firstChild + n.childCount && nodes_[low].label == byte ? low : kNone;
}

std::uint32_t LiteralScanner::Step(std::uint32_t node, unsigned char byte) const {
    for (;;) {
        const std::uint32_t next = Child(node, byte);
        if (next != kNone) {
            return next;
        }
        if (node == 0) {
            return 0;
        }
        node = nodes_[node].fail;
    }
}

}  // namespace tarvik
