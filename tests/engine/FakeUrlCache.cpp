/*
 * Keeps cache entries in slots that a deletion only marks as removed, so a slot's index never
 * changes and an open enumeration can keep walking while entries are deleted under it. Each
 * enumeration handle maps to the index of the next slot to look at. Every probing call stores a
 * Probe: one for the first entry, one per open handle, and one for the cookie read. The matching
 * filling call consumes that Probe and is refused, with a violation logged, unless it passes the
 * probed size. Every call appends to the log before any check runs, so even refused calls show up
 * in Calls().
 */
#include "FakeUrlCache.h"

#include <cstring>
#include <utility>

namespace tarvik::test {

void FakeUrlCache::AddCookieEntry(const std::string& siteKey, const std::string& cookieText) {
    AddEntry("Cookie:user@" + siteKey, COOKIE_CACHE_ENTRY);
    std::string cookieUrl = "http://" + siteKey;
    if (siteKey.find('/') != std::string::npos && siteKey.back() != '/') {
        cookieUrl += '/';
    }
    SetCookieText(cookieUrl, cookieText);
}

void FakeUrlCache::AddEntry(const std::string& sourceUrl, std::uint32_t entryType) {
    // Entries are appended, so enumeration and Remaining() follow the order in which they were
    // added.
    slots_.push_back(Slot{Entry{sourceUrl, entryType}});
}

void FakeUrlCache::SetCookieText(const std::string& cookieUrl, const std::string& text) {
    cookieTexts_[cookieUrl] = text;
}

std::vector<std::string> FakeUrlCache::Remaining() const {
    std::vector<std::string> urls;
    for (const Slot& slot : slots_) {
        if (!slot.removed) {
            urls.push_back(slot.entry.sourceUrl);
        }
    }
    return urls;
}

// Returns slots_.size() when no present slot is left, and callers treat that as the end of the
// cache.
std::size_t FakeUrlCache::NextPresent(std::size_t from) const {
    while (from < slots_.size() && slots_[from].removed) {
        ++from;
    }
    return from;
}

// The size covers the struct, the URL and its terminating NUL. For example, a 20-character URL
// needs sizeof(CacheEntryInfo) + 21 bytes.
CacheSize FakeUrlCache::EntrySize(std::size_t index) const {
    return static_cast<CacheSize>(sizeof(CacheEntryInfo) + slots_[index].entry.sourceUrl.size() +
                                  1);
}

void FakeUrlCache::Violation(std::string what) {
    violations_.push_back(std::move(what));
}

// The first three breaches log a violation and return false. A subject that changed since the
// probe returns false silently, as the system's "buffer too small" would.
bool FakeUrlCache::CheckEntryFill(const std::string& operation, const std::optional<Probe>& probe,
                                  const std::string& subject, const CacheEntryInfo& entry,
                                  CacheSize size) {
    if (!probe) {
        Violation(operation + ": fill without a probe");
        return false;
    }
    if (size != probe->size) {
        Violation(operation + ": fill with size " + std::to_string(size) + ", probed " +
                  std::to_string(probe->size));
        return false;
    }
    if (entry.dwStructSize != size) {
        Violation(operation + ": dwStructSize " + std::to_string(entry.dwStructSize) +
                  " is not the buffer size " + std::to_string(size));
        return false;
    }
    // The entry moved on since the probe: the system would find the buffer too small.
    return subject == probe->subject;
}

// The caller's buffer must hold EntrySize(index) bytes, because the URL is written just past the
// struct. dwStructSize is then reset to the struct's own size, not the buffer size.
void FakeUrlCache::CopyEntry(std::size_t index, CacheEntryInfo* entry) {
    const Entry& source = slots_[index].entry;
    char* url = reinterpret_cast<char*>(entry) + sizeof(CacheEntryInfo);
    std::memcpy(url, source.sourceUrl.c_str(), source.sourceUrl.size() + 1);
    entry->dwStructSize = sizeof(CacheEntryInfo);
    entry->lpszSourceUrlName = url;
    entry->CacheEntryType = source.entryType;
}

UrlCacheHandle FakeUrlCache::FindFirstUrlCacheEntryA(CacheEntryInfo* entry, CacheSize* size) {
    const std::string operation = "FindFirstUrlCacheEntryA";
    const std::size_t index = NextPresent(0);
    // On an empty cache the index is slots_.size() and the subject is empty.
    const std::string subject = index < slots_.size() ? slots_[index].entry.sourceUrl : "";
    if (entry == nullptr) {
        calls_.push_back(operation + " probe");
        if (*size != 0) {
            Violation(operation + ": probe with size " + std::to_string(*size));
        }
        *size = index < slots_.size() ? EntrySize(index) : 0;
        firstProbe_ = Probe{subject, *size};
        return nullptr;
    }
    calls_.push_back(operation + " fill " + subject);
    // Taking the probe out means each probe permits at most one fill, whether or not that fill
    // succeeds.
    const std::optional<Probe> probe = std::exchange(firstProbe_, std::nullopt);
    // Even a fill that keeps the contract gets no handle when the cache was empty at the probe.
    if (!CheckEntryFill(operation, probe, subject, *entry, *size) || index == slots_.size()) {
        return nullptr;
    }
    CopyEntry(index, entry);
    // Handles count up from 1, so a handle is never null and never reused.
    const std::uintptr_t handle = nextHandle_++;
    // The stored value is the slot after the one just handed over, which is where FindNext starts
    // its search.
    open_[handle] = index + 1;
    // Only enumerations that actually obtained a handle are counted, which is why an empty cache
    // starts none.
    ++started_;
    return reinterpret_cast<UrlCacheHandle>(handle);
}

bool FakeUrlCache::FindNextUrlCacheEntryA(UrlCacheHandle handle, CacheEntryInfo* entry,
                                          CacheSize* size) {
    const std::string operation = "FindNextUrlCacheEntryA";
    const auto key = reinterpret_cast<std::uintptr_t>(handle);
    const auto cursor = open_.find(key);
    // An unknown or closed handle is logged as a probe or a fill, flagged, and answered with size
    // 0.
    if (cursor == open_.end()) {
        calls_.push_back(operation + (entry == nullptr ? " probe" : " fill"));
        Violation(operation + ": handle not open");
        *size = 0;
        return false;
    }
    // Slots deleted since the previous step are skipped here, not at the time of deletion.
    const std::size_t index = NextPresent(cursor->second);
    const std::string subject = index < slots_.size() ? slots_[index].entry.sourceUrl : "";
    if (entry == nullptr) {
        calls_.push_back(operation + " probe");
        if (*size != 0) {
            Violation(operation + ": probe with size " + std::to_string(*size));
        }
        *size = index < slots_.size() ? EntrySize(index) : 0;
        // Probes are kept per handle, so two interleaved enumerations cannot consume each other's
        // probe.
        nextProbes_[key] = Probe{subject, *size};
        return false;
    }
    calls_.push_back(operation + " fill " + subject);
    std::optional<Probe> probe;
    // The pending probe is removed even if the fill is then refused.
    if (const auto found = nextProbes_.find(key); found != nextProbes_.end()) {
        probe = found->second;
        nextProbes_.erase(found);
    }
    if (!CheckEntryFill(operation, probe, subject, *entry, *size) || index == slots_.size()) {
        return false;
    }
    CopyEntry(index, entry);
    // The cursor advances only after a successful copy, so a refused fill can be retried with a
    // fresh probe.
    cursor->second = index + 1;
    return true;
}

void FakeUrlCache::FindCloseUrlCache(UrlCacheHandle handle) {
    calls_.push_back("FindCloseUrlCache");
    const auto key = reinterpret_cast<std::uintptr_t>(handle);
    // Closing an unknown or already-closed handle is flagged and does not count as a close.
    if (open_.erase(key) == 0) {
        Violation("FindCloseUrlCache: handle not open");
        return;
    }
    // Drops any probe still pending on the handle so it cannot match a later, reused key.
    nextProbes_.erase(key);
    ++closed_;
}

bool FakeUrlCache::InternetGetCookieA(const char* url, char* buffer, CacheSize* size) {
    const std::string operation = "InternetGetCookieA";
    const auto found = cookieTexts_.find(url);
    const std::string text = found != cookieTexts_.end() ? found->second : "";
    if (buffer == nullptr) {
        calls_.push_back(operation + " probe " + url);
        cookieUrlsAsked_.push_back(url);
        if (*size != 0) {
            Violation(operation + ": probe with size " + std::to_string(*size));
        }
        *size = text.empty() ? 0 : static_cast<CacheSize>(text.size() + 1);
        // A single cookie probe is kept, so the fill must name the URL of the most recent probe.
        cookieProbe_ = Probe{url, *size};
        return *size > 0;
    }
    calls_.push_back(operation + " fill " + url);
    const std::optional<Probe> probe = std::exchange(cookieProbe_, std::nullopt);
    if (!probe || probe->subject != url) {
        Violation(operation + ": fill of " + url + " without its probe");
        return false;
    }
    if (*size != probe->size) {
        Violation(operation + ": fill with size " + std::to_string(*size) + ", probed " +
                  std::to_string(probe->size));
        return false;
    }
    // The configured failure is checked only after the contract checks, so a failing read is still
    // held to the contract but logs no violation itself.
    if (failingCookieReads_.count(url) != 0) {
        return false;
    }
    // Copies the text with its NUL, exactly the probed number of bytes.
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool FakeUrlCache::DeleteUrlCacheEntry(const char* sourceUrlName) {
    calls_.push_back(std::string("DeleteUrlCacheEntry ") + sourceUrlName);
    // A configured failure is still logged in Calls() but not in Deleted(), and the entry stays.
    if (failingDeletions_.count(sourceUrlName) != 0) {
        return false;
    }
    // Only the first present slot with this URL is removed, so duplicates need one call each. An
    // unknown URL returns false without a violation.
    for (Slot& slot : slots_) {
        if (!slot.removed && slot.entry.sourceUrl == sourceUrlName) {
            slot.removed = true;
            deleted_.push_back(sourceUrlName);
            return true;
        }
    }
    return false;
}

}  // namespace tarvik::test
