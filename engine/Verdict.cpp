#include "Verdict.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "PatternMatcher.h"

namespace tarvik {

namespace {

// The required texts of the entries and which entries must always be searched.
struct Plan {
    std::vector<std::uint32_t> alwaysSearched;
    std::vector<std::size_t> prepared;
    std::vector<std::string> texts;
    std::vector<std::vector<std::uint32_t>> entriesOfText;
};

Plan MakePlan(const TStringList& whitelist, const TStringList& blacklist, PatternMatcher& matcher) {
    Plan plan;
    std::unordered_map<std::string, std::uint32_t> textIndex;
    const std::size_t count = whitelist.size() + blacklist.size();
    plan.prepared.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string& entry =
            i < whitelist.size() ? whitelist[i] : blacklist[i - whitelist.size()];
        if (!entry.empty()) {
            plan.prepared[i] = matcher.Prepare(entry);
        }
        if (entry.empty()) {
            // Passed over, except as the first entry tried, where it raises its error.
            if (i == 0) {
                plan.alwaysSearched.push_back(i);
            }
            continue;
        }
        std::string text = matcher.RequiredText(entry);
        if (text.empty()) {
            plan.alwaysSearched.push_back(i);
            continue;
        }
        const auto [at, added] =
            textIndex.emplace(std::move(text), static_cast<std::uint32_t>(plan.texts.size()));
        if (added) {
            plan.texts.push_back(at->first);
            plan.entriesOfText.emplace_back();
        }
        plan.entriesOfText[at->second].push_back(i);
    }
    return plan;
}

}  // namespace

Verdict::Verdict(const TStringList& whitelist, const TStringList& blacklist,
                 PatternMatcher& matcher)
    : whitelist_(whitelist), blacklist_(blacklist), matcher_(matcher), scanner_({}) {
    Plan plan = MakePlan(whitelist, blacklist, matcher);
    alwaysSearched_ = std::move(plan.alwaysSearched);
    entriesOfText_ = std::move(plan.entriesOfText);
    prepared_ = std::move(plan.prepared);
    scanner_ = LiteralScanner(plan.texts);
}

const std::string& Verdict::Entry(std::uint32_t index) const {
    return index < whitelist_.size() ? whitelist_[index] : blacklist_[index - whitelist_.size()];
}

bool Verdict::IsCookieToDelete(std::string_view siteKey, std::uint64_t hash) {
    std::optional<Outcome> known = outcomes_.Find(siteKey, hash);
    if (!known) {
        try {
            known = Judge(siteKey) ? 1 : 0;
        } catch (const PatternError& error) {
            // Every key may fail alike (a faulty first entry): keep each message once.
            const auto same = std::find(errors_.begin(), errors_.end(), error.what());
            known = static_cast<Outcome>(2 + (same - errors_.begin()));
            if (same == errors_.end()) {
                errors_.emplace_back(error.what());
            }
        }
        outcomes_.Add(siteKey, hash, *known);
    }
    if (*known >= 2) {
        throw PatternError(errors_[*known - 2]);
    }
    return *known == 1;
}

bool Verdict::Judge(std::string_view siteKey) {
    lowered_.assign(siteKey);
    for (char& c : lowered_) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    candidates_ = alwaysSearched_;
    scanner_.Scan(lowered_, seen_, [&](std::uint32_t text) {
        const auto& entries = entriesOfText_[text];
        candidates_.insert(candidates_.end(), entries.begin(), entries.end());
    });
    std::sort(candidates_.begin(), candidates_.end());

    // The entries left out could not match here, so the in-order search would pass them by.
    for (const std::uint32_t index : candidates_) {
        const std::string& entry = Entry(index);
        // An empty entry is searched only as the first one tried, for its error.
        const auto match = entry.empty() ? matcher_.FirstMatch(entry, siteKey)
                                         : matcher_.FirstMatchOf(prepared_[index], siteKey);
        if (match && match->length > 0) {
            return index >= whitelist_.size();
        }
    }
    return false;
}

}  // namespace tarvik
