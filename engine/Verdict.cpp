#include "Verdict.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "PatternMatcher.h"

namespace tarvik {

namespace {

// Closes each clause in Verdict::rest_; an empty clause ends an entry's clauses.
constexpr std::uint32_t kClauseEnd = 0xffffffffU;

// Which entries must always be searched, and the clauses of required texts of the others.
struct Plan {
    std::vector<std::uint32_t> alwaysSearched;
    std::vector<std::size_t> prepared;
    // Into the matcher's clauses, which stay where they are for its life.
    std::vector<std::string_view> texts;
    std::vector<std::uint32_t> uses;        // by text: how many entries need it
    std::vector<Verdict::Clauses> clauses;  // of the entries not always searched
    std::vector<std::uint32_t> clauseTexts;
};

Plan MakePlan(const TStringList& whitelist, const TStringList& blacklist, PatternMatcher& matcher) {
    Plan plan;
    std::unordered_map<std::string_view, std::uint32_t> textIndex;
    std::vector<std::uint32_t>& uses = plan.uses;
    std::unordered_set<std::string_view> entries;
    const std::size_t count = whitelist.size() + blacklist.size();
    entries.reserve(count);
    // About one text an entry, as plain site lists have.
    textIndex.reserve(count);
    plan.texts.reserve(count);
    uses.reserve(count);
    plan.prepared.resize(count);
    std::vector<std::string_view> all;
    all.reserve(count);
    all.insert(all.end(), whitelist.begin(), whitelist.end());
    all.insert(all.end(), blacklist.begin(), blacklist.end());
    matcher.CompileAhead(all);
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
        // A repeated entry is reached only when its first copy found nothing, and the same
        // pattern finds nothing in the same key again.
        if (!entries.insert(entry).second) {
            continue;
        }
        plan.prepared[i] = matcher.Prepare(entry);
        const auto begin = static_cast<std::uint32_t>(plan.clauseTexts.size());
        for (const std::vector<std::string>& clause : matcher.ClausesOf(plan.prepared[i])) {
            for (const std::string& text : clause) {
                const auto [at, added] =
                    textIndex.emplace(text, static_cast<std::uint32_t>(plan.texts.size()));
                if (added) {
                    plan.texts.push_back(text);
                    uses.push_back(0);
                }
                ++uses[at->second];
                plan.clauseTexts.push_back(at->second);
            }
            plan.clauseTexts.push_back(kClauseEnd);
        }
        if (plan.clauseTexts.size() == begin) {
            plan.alwaysSearched.push_back(i);
        } else {
            plan.clauseTexts.push_back(kClauseEnd);
            plan.clauses.push_back({i, begin});
        }
    }
    return plan;
}

}  // namespace

void Verdict::ChooseLeads(const std::vector<std::uint64_t>& weight) {
    leadsBegin_.assign(weight.size() + 1, 0);
    rest_.assign(1, kClauseEnd);
    // Leads are counted by text first, then laid out in place: no list of its own for each text.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> chosen;  // by entry: lead, rest
    chosen.reserve(clauses_.size());
    for (const Clauses& entry : clauses_) {
        // The clause of the lightest texts leads to the entry (the first of them on a tie); the
        // others are looked up when it has led there.
        std::uint32_t lead = entry.begin;
        std::uint64_t leadNeed = 0;
        std::size_t count = 0;
        for (std::uint32_t i = entry.begin; clauseTexts_[i] != kClauseEnd; ++i, ++count) {
            const std::uint32_t clause = i;
            std::uint64_t need = 0;
            for (; clauseTexts_[i] != kClauseEnd; ++i) {
                need += weight[clauseTexts_[i]];
            }
            if (count == 0 || need < leadNeed) {
                lead = clause;
                leadNeed = need;
            }
        }
        std::uint32_t rest = 0;
        if (count > 1) {
            rest = static_cast<std::uint32_t>(rest_.size());
            for (std::uint32_t i = entry.begin; clauseTexts_[i] != kClauseEnd; ++i) {
                const bool isLead = i == lead;
                for (; clauseTexts_[i] != kClauseEnd; ++i) {
                    if (!isLead) {
                        rest_.push_back(clauseTexts_[i]);
                    }
                }
                if (!isLead) {
                    rest_.push_back(kClauseEnd);
                }
            }
            rest_.push_back(kClauseEnd);
        }
        for (std::uint32_t i = lead; clauseTexts_[i] != kClauseEnd; ++i) {
            ++leadsBegin_[clauseTexts_[i] + 1];
        }
        chosen.emplace_back(lead, rest);
    }
    for (std::size_t text = 0; text < weight.size(); ++text) {
        leadsBegin_[text + 1] += leadsBegin_[text];
    }
    leads_.resize(leadsBegin_.back());
    std::vector<std::uint32_t> next(leadsBegin_.begin(), leadsBegin_.end() - 1);
    for (std::size_t i = 0; i < clauses_.size(); ++i) {
        for (std::uint32_t t = chosen[i].first; clauseTexts_[t] != kClauseEnd; ++t) {
            leads_[next[clauseTexts_[t]]++] = {clauses_[i].entry, chosen[i].second};
        }
    }
}

Verdict::Verdict(const TStringList& whitelist, const TStringList& blacklist,
                 PatternMatcher& matcher)
    : whitelist_(whitelist),
      blacklist_(blacklist),
      matcher_(matcher),
      scanner_(std::vector<std::string_view>()) {
    Plan plan = MakePlan(whitelist, blacklist, matcher);
    alwaysSearched_ = std::move(plan.alwaysSearched);
    prepared_ = std::move(plan.prepared);
    clauses_ = std::move(plan.clauses);
    clauseTexts_ = std::move(plan.clauseTexts);
    // Until keys have been seen, texts that few entries need are taken to be rare in keys too.
    uses_.assign(plan.uses.begin(), plan.uses.end());
    ChooseLeads(uses_);
    seenInKeys_.assign(plan.texts.size(), 0);
    scanner_ = LiteralScanner(plan.texts);
    scratch_ = std::make_unique<Scratch>();
}

Verdict::~Verdict() = default;

const std::string& Verdict::Entry(std::uint32_t index) const {
    return index < whitelist_.size() ? whitelist_[index] : blacklist_[index - whitelist_.size()];
}

template <typename Judging>
bool Verdict::Remembered(std::string_view siteKey, std::uint64_t hash, Judging&& judging) {
    std::optional<Outcome> known = outcomes_.Find(siteKey, hash);
    if (!known) {
        try {
            known = judging() ? 1 : 0;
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

bool Verdict::IsCookieToDelete(std::string_view siteKey, std::uint64_t hash) {
    return Remembered(siteKey, hash, [&] { return Judge(siteKey); });
}

bool Verdict::IsCookieToDelete(std::string_view siteKey, std::uint64_t hash,
                               std::span<const std::uint32_t> candidates) {
    return Remembered(siteKey, hash, [&] { return Decide(siteKey, candidates); });
}

bool Verdict::Judge(std::string_view siteKey) {
    const bool learn = judged_ < kSampleKeys;
    candidates_.clear();
    Find(siteKey, *scratch_, learn ? &seenInKeys_ : nullptr, candidates_);
    // After a sample of keys, leads follow how often each text really occurs in them; which
    // clause leads changes how much is looked up, never which entries are searched.
    if (learn && ++judged_ == kSampleKeys) {
        std::vector<std::uint64_t> weight(uses_.size());
        for (std::size_t text = 0; text < weight.size(); ++text) {
            weight[text] = seenInKeys_[text] * kSampleKeys + uses_[text];
        }
        ChooseLeads(weight);
        learned_.store(true, std::memory_order_release);
    }
    return Decide(siteKey, candidates_);
}

void Verdict::FindCandidates(std::string_view siteKey, Scratch& scratch,
                             std::vector<std::uint32_t>& candidates) const {
    Find(siteKey, scratch, nullptr, candidates);
}

void Verdict::Find(std::string_view siteKey, Scratch& scratch, std::vector<std::uint64_t>* counts,
                   std::vector<std::uint32_t>& candidates) const {
    scratch.lowered.assign(siteKey);
    for (char& c : scratch.lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (scratch.foundIn.size() != uses_.size()) {
        scratch.foundIn.assign(uses_.size(), 0);
    }
    if (++scratch.keyNumber == 0) {
        std::fill(scratch.foundIn.begin(), scratch.foundIn.end(), 0);
        scratch.keyNumber = 1;
    }
    const std::uint32_t keyNumber = scratch.keyNumber;
    std::vector<Lead>& pending = scratch.pending;
    pending.clear();
    scanner_.Scan(scratch.lowered, scratch.seen, [&](std::uint32_t text) {
        scratch.foundIn[text] = keyNumber;
        if (counts != nullptr) {
            ++(*counts)[text];
        }
        pending.insert(pending.end(), leads_.begin() + leadsBegin_[text],
                       leads_.begin() + leadsBegin_[text + 1]);
    });
    // Only now are all texts of the key known.
    const auto restHeld = [&](std::uint32_t i) {
        while (rest_[i] != kClauseEnd) {
            bool held = false;
            for (; rest_[i] != kClauseEnd; ++i) {
                held = held || scratch.foundIn[rest_[i]] == keyNumber;
            }
            if (!held) {
                return false;
            }
            ++i;
        }
        return true;
    };
    const std::size_t begin = candidates.size();
    candidates.insert(candidates.end(), alwaysSearched_.begin(), alwaysSearched_.end());
    for (const Lead& lead : pending) {
        if (restHeld(lead.rest)) {
            candidates.push_back(lead.entry);
        }
    }
    // An entry led to by two texts of the key comes twice.
    const auto from = candidates.begin() + static_cast<std::ptrdiff_t>(begin);
    std::sort(from, candidates.end());
    candidates.erase(std::unique(from, candidates.end()), candidates.end());
}

bool Verdict::Decide(std::string_view siteKey, std::span<const std::uint32_t> candidates) {
    // The entries left out could not match here, so the in-order search would pass them by.
    for (const std::uint32_t index : candidates) {
        // An empty entry is searched only as the first one tried, for its error.
        const bool empty = index == 0 && Entry(0).empty();
        const auto match = empty ? matcher_.FirstMatch(Entry(0), siteKey)
                                 : matcher_.FirstMatchOfHolding(prepared_[index], siteKey);
        if (match && match->length > 0) {
            return index >= whitelist_.size();
        }
    }
    return false;
}

}  // namespace tarvik
