#include "Verdict.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "PatternMatcher.h"

namespace tarvik {

namespace {

// Closes each clause in Verdict::rest_; an empty clause ends an entry's clauses.
constexpr std::uint32_t kClauseEnd = 0xffffffffU;

// Which entries must always be searched, and the clauses of required texts of the others.
struct Plan {
    std::vector<std::uint32_t> alwaysSearched;
    std::vector<std::size_t> prepared;
    std::vector<std::string> texts;
    // By text: the entries it leads to, each with where its other clauses start in `rest`.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> leadsOfText;
    std::vector<std::uint32_t> rest{kClauseEnd};
};

Plan MakePlan(const TStringList& whitelist, const TStringList& blacklist, PatternMatcher& matcher) {
    Plan plan;
    std::unordered_map<std::string, std::uint32_t> textIndex;
    std::vector<std::uint32_t> uses;  // by text: how many entries need it
    using Clauses = std::vector<std::vector<std::uint32_t>>;
    std::vector<std::pair<std::uint32_t, Clauses>> searchedIf;
    const std::size_t count = whitelist.size() + blacklist.size();
    plan.prepared.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string& entry =
            i < whitelist.size() ? whitelist[i] : blacklist[i - whitelist.size()];
        if (entry.empty()) {
            // Passed over, except as the first entry tried, where it raises its error.
            if (i == 0) {
                plan.alwaysSearched.push_back(i);
            }
            continue;
        }
        plan.prepared[i] = matcher.Prepare(entry);
        Clauses clauses;
        for (const std::vector<std::string>& clause : matcher.RequiredClauses(entry)) {
            std::vector<std::uint32_t>& numbers = clauses.emplace_back();
            for (const std::string& text : clause) {
                const auto [at, added] =
                    textIndex.emplace(text, static_cast<std::uint32_t>(plan.texts.size()));
                if (added) {
                    plan.texts.push_back(text);
                    uses.push_back(0);
                }
                ++uses[at->second];
                numbers.push_back(at->second);
            }
        }
        if (clauses.empty()) {
            plan.alwaysSearched.push_back(i);
        } else {
            searchedIf.emplace_back(i, std::move(clauses));
        }
    }

    plan.leadsOfText.resize(plan.texts.size());
    for (auto& [entry, clauses] : searchedIf) {
        // The clause whose texts the fewest entries need leads to the entry: such texts tend to
        // be rare in keys as well. The other clauses are looked up when it has led there.
        const auto need = [&](const std::vector<std::uint32_t>& clause) {
            std::size_t sum = 0;
            for (const std::uint32_t text : clause) {
                sum += uses[text];
            }
            return sum;
        };
        const auto lead =
            std::min_element(clauses.begin(), clauses.end(),
                             [&](const auto& a, const auto& b) { return need(a) < need(b); });
        std::uint32_t rest = 0;
        if (clauses.size() > 1) {
            rest = static_cast<std::uint32_t>(plan.rest.size());
            for (auto clause = clauses.begin(); clause != clauses.end(); ++clause) {
                if (clause != lead) {
                    plan.rest.insert(plan.rest.end(), clause->begin(), clause->end());
                    plan.rest.push_back(kClauseEnd);
                }
            }
            plan.rest.push_back(kClauseEnd);
        }
        for (const std::uint32_t text : *lead) {
            plan.leadsOfText[text].emplace_back(entry, rest);
        }
    }
    return plan;
}

}  // namespace

Verdict::Verdict(const TStringList& whitelist, const TStringList& blacklist,
                 PatternMatcher& matcher)
    : whitelist_(whitelist), blacklist_(blacklist), matcher_(matcher), scanner_({}) {
    Plan plan = MakePlan(whitelist, blacklist, matcher);
    alwaysSearched_ = std::move(plan.alwaysSearched);
    prepared_ = std::move(plan.prepared);
    leadsBegin_.push_back(0);
    for (const auto& leads : plan.leadsOfText) {
        for (const auto& [entry, rest] : leads) {
            leads_.push_back({entry, rest});
        }
        leadsBegin_.push_back(static_cast<std::uint32_t>(leads_.size()));
    }
    rest_ = std::move(plan.rest);
    foundIn_.assign(plan.texts.size(), 0);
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
    if (++keyNumber_ == 0) {
        std::fill(foundIn_.begin(), foundIn_.end(), 0);
        keyNumber_ = 1;
    }
    pending_.clear();
    scanner_.Scan(lowered_, seen_, [&](std::uint32_t text) {
        foundIn_[text] = keyNumber_;
        pending_.insert(pending_.end(), leads_.begin() + leadsBegin_[text],
                        leads_.begin() + leadsBegin_[text + 1]);
    });
    // Only now are all texts of the key known.
    const auto restHeld = [&](std::uint32_t i) {
        while (rest_[i] != kClauseEnd) {
            bool held = false;
            for (; rest_[i] != kClauseEnd; ++i) {
                held = held || foundIn_[rest_[i]] == keyNumber_;
            }
            if (!held) {
                return false;
            }
            ++i;
        }
        return true;
    };
    candidates_ = alwaysSearched_;
    for (const Lead& lead : pending_) {
        if (restHeld(lead.rest)) {
            candidates_.push_back(lead.entry);
        }
    }
    // An entry led to by two texts of the key comes twice.
    std::sort(candidates_.begin(), candidates_.end());
    candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());

    // The entries left out could not match here, so the in-order search would pass them by.
    for (const std::uint32_t index : candidates_) {
        const std::string& entry = Entry(index);
        // An empty entry is searched only as the first one tried, for its error.
        const auto match = entry.empty() ? matcher_.FirstMatch(entry, siteKey)
                                         : matcher_.FirstMatchOfHolding(prepared_[index], siteKey);
        if (match && match->length > 0) {
            return index >= whitelist_.size();
        }
    }
    return false;
}

}  // namespace tarvik
