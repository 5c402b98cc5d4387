#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "BaseFuncs.h"
#include "KeyOutcomes.h"
#include "LiteralScanner.h"

namespace tarvik {

class PatternMatcher;

// The verdict of one sweep over fixed lists: answers as IsCookieToDelete does, and raises the
// same PatternError, but judges each distinct site key once and searches only the entries that
// could match it (those with a text of each of their required clauses in the key, and those that
// must always be searched). The lists and the matcher must outlive it.
class Verdict {
public:
    Verdict(const TStringList& whitelist, const TStringList& blacklist, PatternMatcher& matcher);

    // True when the cookie of `siteKey` is to be taken. Throws PatternError.
    bool IsCookieToDelete(std::string_view siteKey) {
        return IsCookieToDelete(siteKey, KeyHash(siteKey));
    }
    // The same with `hash` = KeyHash(siteKey). A caller that knows the keys to come can call
    // PrefetchSlot, then PrefetchText, some keys ahead of asking, so that the answer is not kept
    // waiting for memory.
    bool IsCookieToDelete(std::string_view siteKey, std::uint64_t hash);
    static std::uint64_t KeyHash(std::string_view siteKey) { return KeyOutcomes::Hash(siteKey); }
    void PrefetchSlot(std::uint64_t hash) const { outcomes_.PrefetchSlot(hash); }
    void PrefetchText(std::uint64_t hash) const { outcomes_.PrefetchText(hash); }
    // Makes room to remember about `keys` distinct keys at once.
    void ExpectKeys(std::size_t keys) { outcomes_.Reserve(keys); }

    const TStringList& Whitelist() const { return whitelist_; }
    const TStringList& Blacklist() const { return blacklist_; }
    PatternMatcher& Matcher() const { return matcher_; }

    // The clauses of required texts of one entry, by number of text: from `begin` on in the
    // clause texts, each clause closed by an end mark, an empty one last.
    struct Clauses {
        std::uint32_t entry = 0;
        std::uint32_t begin = 0;
    };

private:
    bool Judge(std::string_view siteKey);
    // Picks for each entry the clause of the least `weight` (by text) to lead to it.
    void ChooseLeads(const std::vector<std::uint64_t>& weight);
    const std::string& Entry(std::uint32_t index) const;

    // 0 stays, 1 taken, 2 + n: raised errors_[n].
    using Outcome = std::uint32_t;

    const TStringList& whitelist_;
    const TStringList& blacklist_;
    PatternMatcher& matcher_;
    // Entries are numbered in the order a verdict tries them: whitelist, then blacklist.
    std::vector<std::uint32_t> alwaysSearched_;
    std::vector<std::size_t> prepared_;  // by entry: its number with the matcher
    // The others are searched only when the key holds a text of each of their clauses. The
    // scanner finds the texts; a text leads to the entries (leads_ from leadsBegin_[text] to
    // leadsBegin_[text + 1]) that have a clause it belongs to, whose other clauses (in rest_
    // from `rest` on, each closed by an end mark, an empty one last) are then looked up in
    // foundIn_.
    struct Lead {
        std::uint32_t entry;
        std::uint32_t rest;
    };
    LiteralScanner scanner_;
    std::vector<std::uint32_t> leadsBegin_;
    std::vector<Lead> leads_;
    std::vector<std::uint32_t> rest_;
    std::vector<std::uint32_t> foundIn_;  // by text: keyNumber_ of the last key that held it
    std::vector<Clauses> clauses_;
    std::vector<std::uint32_t> clauseTexts_;
    std::vector<std::uint64_t> uses_;        // by text: how many entries need it
    std::vector<std::uint64_t> seenInKeys_;  // by text: how many judged keys held it
    std::uint64_t judged_ = 0;
    static constexpr std::uint64_t kSampleKeys = 4096;
    std::uint32_t keyNumber_ = 0;
    KeyOutcomes outcomes_;
    std::vector<std::string> errors_;
    std::string lowered_;                    // scratch
    std::vector<std::uint32_t> seen_;        // scratch
    std::vector<Lead> pending_;              // scratch
    std::vector<std::uint32_t> candidates_;  // scratch
};

}  // namespace tarvik
