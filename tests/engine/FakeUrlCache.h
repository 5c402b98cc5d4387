#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "UrlCache.h"

namespace tarvik::test {

// An in-memory URL cache that holds its callers to the probe-then-fill contract: a filling call
// must follow a probe of the same call and pass exactly the probed size (and store it in
// dwStructSize), or it fails and is recorded as a violation. Every call is logged in order.
//
// An entry buffer is laid out as the system lays it out: the CacheEntryInfo first, then the
// source URL inside the same buffer, so an entry needs sizeof(CacheEntryInfo) + length + 1.
class FakeUrlCache : public UrlCache {
public:
    struct Entry {
        std::string sourceUrl;
        std::uint32_t entryType = COOKIE_CACHE_ENTRY;
    };

    // A cookie entry "Cookie:user@<siteKey>" whose site has `cookieText`.
    void AddCookieEntry(const std::string& siteKey, const std::string& cookieText);
    void AddEntry(const std::string& sourceUrl, std::uint32_t entryType);
    // The text InternetGetCookieA reports for `cookieUrl` ("" or unset: no cookie).
    void SetCookieText(const std::string& cookieUrl, const std::string& text);

    // The filling cookie read of `cookieUrl` fails (its probe still reports the size).
    void FailCookieRead(const std::string& cookieUrl) { failingCookieReads_.insert(cookieUrl); }
    // Deleting `sourceUrl` fails and the entry stays.
    void FailDeletion(const std::string& sourceUrl) { failingDeletions_.insert(sourceUrl); }

    // Every call in order, e.g. "FindFirstUrlCacheEntryA probe", "FindFirstUrlCacheEntryA fill
    // Cookie:user@host/" (the entry it hands over), "FindCloseUrlCache",
    // "InternetGetCookieA probe http://host/", "DeleteUrlCacheEntry Cookie:user@host/".
    const std::vector<std::string>& Calls() const { return calls_; }
    // Breaches of the probe-then-fill contract or of the handle's life; empty when kept.
    const std::vector<std::string>& Violations() const { return violations_; }
    // Source URLs removed by DeleteUrlCacheEntry, in order.
    const std::vector<std::string>& Deleted() const { return deleted_; }
    // Cookie URLs probed by InternetGetCookieA, in order.
    const std::vector<std::string>& CookieUrlsAsked() const { return cookieUrlsAsked_; }
    // Source URLs of the entries still in the cache, in cache order.
    std::vector<std::string> Remaining() const;
    int EnumerationsStarted() const { return started_; }
    int EnumerationsClosed() const { return closed_; }
    int EnumerationsOpen() const { return static_cast<int>(open_.size()); }

    UrlCacheHandle FindFirstUrlCacheEntryA(CacheEntryInfo* entry, CacheSize* size) override;
    bool FindNextUrlCacheEntryA(UrlCacheHandle handle, CacheEntryInfo* entry,
                                CacheSize* size) override;
    void FindCloseUrlCache(UrlCacheHandle handle) override;
    bool InternetGetCookieA(const char* url, char* buffer, CacheSize* size) override;
    bool DeleteUrlCacheEntry(const char* sourceUrlName) override;

private:
    struct Slot {
        Entry entry;
        bool removed = false;
    };
    // A probe's answer that the next filling call of the same kind must match.
    struct Probe {
        std::string subject;
        CacheSize size = 0;
    };

    // Index of the first entry still present at or after `from`, or the end.
    std::size_t NextPresent(std::size_t from) const;
    CacheSize EntrySize(std::size_t index) const;
    // Whether a filling call may go ahead after `probe`; flags the caller's breaches.
    bool CheckEntryFill(const std::string& operation, const std::optional<Probe>& probe,
                        const std::string& subject, const CacheEntryInfo& entry, CacheSize size);
    void CopyEntry(std::size_t index, CacheEntryInfo* entry);
    void Violation(std::string what);

    std::vector<Slot> slots_;
    std::map<std::string, std::string> cookieTexts_;
    std::set<std::string> failingCookieReads_;
    std::set<std::string> failingDeletions_;

    std::map<std::uintptr_t, std::size_t> open_;  // handle -> index of the next entry
    std::uintptr_t nextHandle_ = 1;
    int started_ = 0;
    int closed_ = 0;
    std::optional<Probe> firstProbe_;
    std::map<std::uintptr_t, Probe> nextProbes_;
    std::optional<Probe> cookieProbe_;

    std::vector<std::string> calls_;
    std::vector<std::string> violations_;
    std::vector<std::string> deleted_;
    std::vector<std::string> cookieUrlsAsked_;
};

}  // namespace tarvik::test
