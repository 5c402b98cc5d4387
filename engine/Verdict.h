#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "BaseFuncs.h"
#include "KeyOutcomes.h"
#include "LiteralScanner.h"

namespace tarvik {

class PatternMatcher;
struct VerdictScratch;

// The verdict of one sweep over fixed lists: answers as IsCookieToDelete does, and raises the
// same PatternError, but judges each distinct site key once and searches only the entries that
// could match it (those with a text of each of their required clauses in the key, and those that
// must always be searched). The lists and the matcher must outlive it.
class Verdict {
public:
    Verdict(const TStringList& whitelist, const TStringList& blacklist, PatternMatcher& matcher);
    ~Verdict();
    Verdict(const Verdict&) = delete;
    Verdict& operator=(const Verdict&) = delete;

    // True when the cookie of `siteKey` is to be taken. Throws PatternError.
    bool IsCookieToDelete(std::string_view siteKey) {
        return IsCookieToDelete(siteKey, KeyHash(siteKey));
    }
    // The same with `hash` = KeyHash(siteKey). A caller that knows the keys to come can call
    // PrefetchSlot, then PrefetchText, some keys ahead of asking, so that the answer is not kept
    // waiting for memory.
    bool IsCookieToDelete(std::string_view siteKey, std::uint64_t hash);
    // The same for a key whose candidates another thread found with FindCandidates: a key not
    // judged yet is judged by searching them alone.
    bool IsCookieToDelete(std::string_view siteKey, std::uint64_t hash,
                          std::span<const std::uint32_t> candidates);

    // Once Learned, FindCandidates may be called on another thread meanwhile, with scratch of
    // its own: the entries that could match `siteKey`, sorted, appended to `candidates`.
    using Scratch = VerdictScratch;
    bool Learned() const { return learned_.load(std::memory_order_acquire); }
    void FindCandidates(std::string_view siteKey, Scratch& scratch,
                        std::vector<std::uint32_t>& candidates) const;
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

    // An entry that a text of a key leads to, and where its other clauses are (see leads_).
    struct Lead {
        std::uint32_t entry;
        std::uint32_t rest;
    };

private:
    bool Judge(std::string_view siteKey);
    bool Decide(std::string_view siteKey, std::span<const std::uint32_t> candidates);
    template <typename Judging>
    bool Remembered(std::string_view siteKey, std::uint64_t hash, Judging&& judging);
    // Adds to `counts` (by text, if any) the texts found in the key.
    void Find(std::string_view siteKey, Scratch& scratch, std::vector<std::uint64_t>* counts,
              std::vector<std::uint32_t>& candidates) const;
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
    // the foundIn of the scratch in use.
    LiteralScanner scanner_;
    std::vector<std::uint32_t> leadsBegin_;
    std::vector<Lead> leads_;
    std::vector<std::uint32_t> rest_;
    std::vector<Clauses> clauses_;
    std::vector<std::uint32_t> clauseTexts_;
    std::vector<std::uint64_t> uses_;  // by text: how many entries need it
    // By text: how many judged keys held it; counted while the sample lasts.
    std::vector<std::uint64_t> seenInKeys_;
    std::uint64_t judged_ = 0;
    static constexpr std::uint64_t kSampleKeys = 4096;
    std::atomic<bool> learned_{false};  // the leads follow the sample and change no more
    KeyOutcomes outcomes_;
    std::vector<std::string> errors_;
    std::unique_ptr<Scratch> scratch_;  // the verdict's own thread's
    std::vector<std::uint32_t> candidates_;
};

struct VerdictScratch {
    std::string lowered;
    std::vector<std::uint32_t> seen;
    std::vector<Verdict::Lead> pending;
    std::vector<std::uint32_t> foundIn;  // by text: keyNumber of the last key that held it
    std::uint32_t keyNumber = 0;
};

}  // namespace tarvik
