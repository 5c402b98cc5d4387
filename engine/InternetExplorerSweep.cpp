#include "InternetExplorerSweep.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CookieCleaning.h"
#include "Verdict.h"

namespace tarvik {

namespace {

// One cache entry as the platform hands it over. The storage is aligned for CacheEntryInfo and
// never smaller than it, while the platform is told exactly the size it asked for.
class EntryBuffer {
public:
    explicit EntryBuffer(CacheSize size)
        : storage_(SlotsFor(std::max<std::size_t>(size, sizeof(CacheEntryInfo)))), size_(size) {
        if (size > 0) {
            Info()->dwStructSize = size;
        }
    }

    CacheEntryInfo* Info() { return reinterpret_cast<CacheEntryInfo*>(storage_.data()); }
    CacheSize* Size() { return &size_; }

private:
    static std::size_t SlotsFor(std::size_t bytes) {
        return (bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    }

    std::vector<std::max_align_t> storage_;
    CacheSize size_;
};

// The walk over the cache's entries. Every entry is probed for its size before it is read,
// and a started enumeration is closed on every way out, a PatternError included.
class EntryWalk {
public:
    explicit EntryWalk(UrlCache& cache) : cache_(cache) {}
    EntryWalk(const EntryWalk&) = delete;
    EntryWalk& operator=(const EntryWalk&) = delete;
    ~EntryWalk() {
        if (handle_ != nullptr) {
            cache_.FindCloseUrlCache(handle_);
        }
    }

    // The first entry; nullopt when the cache is empty or the entry cannot be read.
    std::optional<EntryBuffer> First() {
        CacheSize size = 0;
        cache_.FindFirstUrlCacheEntryA(nullptr, &size);
        if (size == 0) {
            return std::nullopt;
        }
        EntryBuffer entry(size);
        handle_ = cache_.FindFirstUrlCacheEntryA(entry.Info(), entry.Size());
        if (handle_ == nullptr) {
            return std::nullopt;
        }
        return entry;
    }

    // The next entry; nullopt at the end of the cache or on any failure.
    std::optional<EntryBuffer> Next() {
        CacheSize size = 0;
        cache_.FindNextUrlCacheEntryA(handle_, nullptr, &size);
        if (size == 0) {
            return std::nullopt;
        }
        EntryBuffer entry(size);
        if (!cache_.FindNextUrlCacheEntryA(handle_, entry.Info(), entry.Size())) {
            return std::nullopt;
        }
        return entry;
    }

private:
    UrlCache& cache_;
    UrlCacheHandle handle_ = nullptr;
};

// The cookie text the platform keeps for `cookieUrl`: "" when it has none, nullopt when it
// cannot be read.
std::optional<std::string> ReadCookieText(UrlCache& cache, const std::string& cookieUrl) {
    CacheSize size = 0;
    cache.InternetGetCookieA(cookieUrl.c_str(), nullptr, &size);
    if (size == 0) {
        return std::string();
    }
    std::vector<char> text(size);
    if (!cache.InternetGetCookieA(cookieUrl.c_str(), text.data(), &size)) {
        return std::nullopt;
    }
    return std::string(text.begin(), std::find(text.begin(), text.end(), '\0'));
}

void AppendCookieRecords(std::string_view siteKey, std::string_view cookieText,
                         TStringList& records) {
    for (const std::string& pair : Explode("; ", cookieText, 0)) {
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos) {
            records.push_back(MakeCookieRecord(siteKey, "", pair));
        } else {
            records.push_back(MakeCookieRecord(siteKey, std::string_view(pair).substr(0, equals),
                                               std::string_view(pair).substr(equals + 1)));
        }
    }
}

}  // namespace

std::string CacheSiteKey(std::string_view sourceUrl) {
    const std::size_t at = sourceUrl.find('@');
    return std::string(at == std::string_view::npos ? sourceUrl : sourceUrl.substr(at + 1));
}

std::string CookieUrlFor(std::string_view siteKey) {
    std::string url = "http://";
    url += siteKey;
    if (siteKey.find('/') != std::string_view::npos && siteKey.back() != '/') {
        url += '/';
    }
    return url;
}

TStringList SweepInternetExplorerCookies(UrlCache& cache, const TStringList& whitelist,
                                         const TStringList& blacklist, PatternMatcher& matcher,
                                         bool all, bool previewOnly) {
    // Taking everything reads neither list nor matcher.
    const TStringList none;
    Verdict verdict(all ? none : whitelist, all ? none : blacklist, matcher);
    return SweepInternetExplorerCookies(
        cache, [&verdict]() -> Verdict& { return verdict; }, all, previewOnly);
}

TStringList SweepInternetExplorerCookies(UrlCache& cache, const VerdictSource& verdict, bool all,
                                         bool previewOnly) {
    TStringList result;
    EntryWalk walk(cache);
    for (std::optional<EntryBuffer> entry = walk.First(); entry; entry = walk.Next()) {
        const CacheEntryInfo& info = *entry->Info();
        // Content and history entries are never touched, not even when taking everything.
        if ((info.CacheEntryType & COOKIE_CACHE_ENTRY) == 0 || info.lpszSourceUrlName == nullptr) {
            continue;
        }
        const std::string sourceUrl = info.lpszSourceUrlName;
        const std::string siteKey = CacheSiteKey(sourceUrl);
        if (!all && !verdict().IsCookieToDelete(siteKey)) {
            continue;
        }
        const std::optional<std::string> cookieText = ReadCookieText(cache, CookieUrlFor(siteKey));
        if (!cookieText) {
            continue;
        }
        TStringList records;
        AppendCookieRecords(siteKey, *cookieText, records);
        // A cookie that could not be removed must not be counted as removed.
        if (!previewOnly && !cache.DeleteUrlCacheEntry(sourceUrl.c_str())) {
            continue;
        }
        result.insert(result.end(), records.begin(), records.end());
    }
    return result;
}

}  // namespace tarvik
