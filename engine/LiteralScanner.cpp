#include "LiteralScanner.h"

#include <numeric>
#include <stdexcept>

namespace tarvik {

LiteralScanner::LiteralScanner(const std::vector<std::string>& texts, std::size_t denseBytes)
    : LiteralScanner(std::vector<std::string_view>(texts.begin(), texts.end()), denseBytes) {}

LiteralScanner::LiteralScanner(const std::vector<std::string_view>& texts, std::size_t denseBytes) {
    // Texts in byte order: the texts below one trie node form a run, so the children of a node
    // can be laid out side by side, in breadth-first order.
    std::vector<std::uint32_t> order(texts.size());
    std::iota(order.begin(), order.end(), 0U);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
    // The sorted texts side by side, so that the walk below reads memory in order.
    std::size_t totalBytes = 0;
    for (const std::string_view text : texts) {
        totalBytes += text.size();
    }
    std::string joined;
    joined.reserve(totalBytes);
    std::vector<std::size_t> starts;  // by place in `order`, and one more for the end
    starts.reserve(order.size() + 1);
    for (const std::uint32_t index : order) {
        starts.push_back(joined.size());
        joined += texts[index];
    }
    starts.push_back(joined.size());
    const auto length = [&](std::size_t i) { return starts[i + 1] - starts[i]; };
    const auto byteAt = [&](std::size_t i, std::size_t depth) { return joined[starts[i] + depth]; };

    struct Pending {
        std::uint32_t begin;  // run of `order` below the node
        std::uint32_t end;
        std::uint32_t depth;
    };
    // A node for each text byte at most, and the root.
    nodes_.reserve(totalBytes + 1);
    labels_.reserve(totalBytes + 1);
    outputs_.reserve(totalBytes + 1);
    textsAt_.reserve(texts.size());
    nodes_.emplace_back();
    labels_.push_back(0);
    outputs_.emplace_back();
    std::vector<Pending> pending;  // indexed like nodes_
    pending.reserve(totalBytes + 1);
    pending.push_back({0, static_cast<std::uint32_t>(order.size()), 0});
    for (std::uint32_t node = 0; node < nodes_.size(); ++node) {
        const Pending run = pending[node];
        std::uint32_t i = run.begin;
        outputs_[node].textsBegin = static_cast<std::uint32_t>(textsAt_.size());
        for (; i < run.end && length(i) == run.depth; ++i) {
            textsAt_.push_back(order[i]);
        }
        outputs_[node].textsEnd = static_cast<std::uint32_t>(textsAt_.size());
        nodes_[node].firstChild = static_cast<std::uint32_t>(nodes_.size());
        while (i < run.end) {
            const char byte = byteAt(i, run.depth);
            std::uint32_t j = i;
            while (j < run.end && byteAt(j, run.depth) == byte) {
                ++j;
            }
            nodes_.emplace_back();
            labels_.push_back(static_cast<unsigned char>(byte));
            outputs_.emplace_back();
            pending.push_back({i, j, run.depth + 1});
            i = j;
        }
        // At most 256 children, one per byte.
        nodes_[node].childCount =
            static_cast<std::uint16_t>(nodes_.size() - nodes_[node].firstChild);
    }
    if (nodes_.size() >= kReports) {
        throw std::length_error("LiteralScanner: too many texts");
    }

    // Bytes that occur in the texts get a class each; all others lead back to the root.
    for (std::size_t node = 1; node < labels_.size(); ++node) {
        std::uint16_t& byteClass = classOf_[labels_[node]];
        if (byteClass == 0) {
            byteClass = static_cast<std::uint16_t>(classCount_++);
        }
    }
    std::vector<unsigned char> byteOfClass(classCount_, 0);
    for (unsigned byte = 0; byte < 256; ++byte) {
        byteOfClass[classOf_[byte]] = static_cast<unsigned char>(byte);
    }
    denseCount_ = static_cast<std::uint32_t>(std::clamp<std::size_t>(
        denseBytes / (classCount_ * sizeof(std::uint32_t)), 1, nodes_.size()));
    dense_.assign(std::size_t{denseCount_} * classCount_, 0);
    nodes_[0].reports = outputs_[0].textsEnd > outputs_[0].textsBegin;

    // Nodes are in breadth-first order, so a node's fail target and its row are final before
    // they are needed.
    for (std::uint32_t node = 0; node < nodes_.size(); ++node) {
        const Node parent = nodes_[node];
        for (std::uint32_t c = parent.firstChild; c < parent.firstChild + parent.childCount; ++c) {
            const std::uint32_t fail = node == 0 ? 0 : Next(parent.fail, labels_[c]) & ~kReports;
            nodes_[c].fail = fail;
            const Output& target = outputs_[fail];
            Output& out = outputs_[c];
            out.link = target.textsEnd > target.textsBegin ? fail : target.link;
            nodes_[c].reports = out.textsEnd > out.textsBegin || out.link != kNone;
        }
        if (node < denseCount_) {
            std::uint32_t* row = &dense_[std::size_t{node} * classCount_];
            const std::uint32_t* failRow = &dense_[std::size_t{parent.fail} * classCount_];
            row[0] = nodes_[0].reports ? kReports : 0;
            for (std::uint32_t byteClass = 1; byteClass < classCount_; ++byteClass) {
                const std::uint32_t child = Child(node, byteOfClass[byteClass]);
                if (child != kNone) {
                    row[byteClass] = nodes_[child].reports ? child | kReports : child;
                } else {
                    row[byteClass] = node == 0 ? row[0] : failRow[byteClass];
                }
            }
        }
    }
}

std::uint32_t LiteralScanner::Child(std::uint32_t node, unsigned char byte) const {
    const Node& n = nodes_[node];
    const auto begin = labels_.begin() + n.firstChild;
    const auto end = begin + n.childCount;
    const auto at = std::lower_bound(begin, end, byte);
    return at != end && *at == byte ? static_cast<std::uint32_t>(at - labels_.begin()) : kNone;
}

}  // namespace tarvik
