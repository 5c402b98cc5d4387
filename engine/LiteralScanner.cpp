#include "LiteralScanner.h"

#include <bit>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace tarvik {

LiteralScanner::LiteralScanner(const std::vector<std::string>& texts, std::size_t denseBytes)
    : LiteralScanner(std::vector<std::string_view>(texts.begin(), texts.end()), denseBytes) {}

LiteralScanner::LiteralScanner(const std::vector<std::string_view>& texts, std::size_t denseBytes) {
    if (texts.size() >= kReports) {
        throw std::length_error("LiteralScanner: too many texts");
    }
    AddLongTexts(texts);

    // Short texts in byte order: the texts below one trie node form a run, so the children of
    // a node can be laid out side by side, in breadth-first order.
    std::vector<std::uint32_t> order;
    std::size_t totalBytes = 0;
    for (std::uint32_t i = 0; i < texts.size(); ++i) {
        if (texts[i].size() < kAnchorBytes) {
            order.push_back(i);
            totalBytes += texts[i].size();
        }
    }
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
    // The sorted texts side by side, so that the walk below reads memory in order.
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

void LiteralScanner::AddLongTexts(const std::vector<std::string_view>& texts) {
    // A text's anchor is the run of its bytes that fewest texts share: the runs that many
    // texts share are likely common in subjects too, and would be looked up in vain. Runs are
    // counted by hash, which may count a few together.
    std::size_t runCount = 0;
    for (const std::string_view text : texts) {
        runCount += text.size() >= kAnchorBytes ? text.size() - kAnchorBytes + 1 : 0;
    }
    if (runCount == 0) {
        return;
    }
    const unsigned countBits =
        std::clamp(static_cast<unsigned>(std::bit_width(runCount)), 10U, 20U);
    std::vector<std::uint32_t> counts(std::size_t{1} << countBits, 0);
    const auto counted = [&](std::uint64_t run) -> std::uint32_t& {
        return counts[(run * kMultiplier) >> (64 - countBits)];
    };
    for (const std::string_view text : texts) {
        for (std::size_t at = 0; text.size() >= kAnchorBytes && at <= text.size() - kAnchorBytes;
             ++at) {
            ++counted(AnchorAt(text.data() + at));
        }
    }
    struct Placed {
        std::uint64_t anchor;
        std::uint32_t text;
        std::uint32_t offset;
        bool operator<(const Placed& other) const {
            return std::tie(anchor, text) < std::tie(other.anchor, other.text);
        }
    };
    std::vector<Placed> byAnchor;
    for (std::uint32_t i = 0; i < texts.size(); ++i) {
        if (texts[i].size() < kAnchorBytes) {
            continue;
        }
        Placed best{AnchorAt(texts[i].data()), i, 0};
        std::uint32_t fewest = counted(best.anchor);
        for (std::size_t at = 1; at <= texts[i].size() - kAnchorBytes; ++at) {
            const std::uint64_t run = AnchorAt(texts[i].data() + at);
            const std::uint32_t count = counted(run);
            if (count < fewest) {
                best = {run, i, static_cast<std::uint32_t>(at)};
                fewest = count;
            }
        }
        byAnchor.push_back(best);
    }
    std::sort(byAnchor.begin(), byAnchor.end());
    std::size_t distinct = 0;
    longTexts_.reserve(byAnchor.size());
    for (std::size_t k = 0; k < byAnchor.size(); ++k) {
        const std::string_view text = texts[byAnchor[k].text];
        if (longBytes_.size() + text.size() >= kReports) {
            throw std::length_error("LiteralScanner: texts too long");
        }
        longTexts_.push_back({byAnchor[k].text, static_cast<std::uint32_t>(longBytes_.size()),
                              static_cast<std::uint32_t>(text.size()), byAnchor[k].offset});
        longBytes_ += text;
        distinct += k == 0 || byAnchor[k].anchor != byAnchor[k - 1].anchor ? 1 : 0;
    }

    // Half the slots stay empty; the bit table is sparse enough that a position of a subject
    // is rarely looked up in vain.
    const unsigned slotBits = static_cast<unsigned>(std::bit_width(distinct));  // 2^n > distinct
    anchors_.assign(std::size_t{1} << (slotBits + 1), Anchor{});
    anchorShift_ = 64 - static_cast<unsigned>(std::countr_zero(anchors_.size()));
    const unsigned bitBits = std::max(12U, slotBits + 4);
    anchorBits_.assign((std::size_t{1} << bitBits) / 64, 0);
    bitShift_ = 64 - bitBits;
    const std::size_t mask = anchors_.size() - 1;
    for (std::size_t k = 0; k < byAnchor.size();) {
        std::size_t end = k + 1;
        while (end < byAnchor.size() && byAnchor[end].anchor == byAnchor[k].anchor) {
            ++end;
        }
        const std::uint64_t hash = byAnchor[k].anchor * kMultiplier;
        std::size_t slot = hash >> anchorShift_;
        while (anchors_[slot].begin != anchors_[slot].end) {
            slot = (slot + 1) & mask;
        }
        anchors_[slot] = {byAnchor[k].anchor, static_cast<std::uint32_t>(k),
                          static_cast<std::uint32_t>(end)};
        const std::uint64_t bit = hash >> bitShift_;
        anchorBits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
        k = end;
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
