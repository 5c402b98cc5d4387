#pragma once

#include <cstdint>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#include <wininet.h>
#endif

namespace tarvik {

#ifdef _WIN32
using CacheEntryInfo = INTERNET_CACHE_ENTRY_INFOA;
using CacheSize = DWORD;
#else
// The part of the URL cache's entry record the sweep reads. The entry's strings follow it in
// the same buffer, so a buffer always has the size the cache asked for.
struct CacheEntryInfo {
    std::uint32_t dwStructSize;
    char* lpszSourceUrlName;
    std::uint32_t CacheEntryType;
};
using CacheSize = std::uint32_t;
// The entry-type bit of a cookie entry (wininet.h defines it as a macro on Windows).
inline constexpr std::uint32_t COOKIE_CACHE_ENTRY = 0x00100000;
#endif

using UrlCacheHandle = void*;

// The URL cache with its cookies, reached the way the system offers it: every call that fills a
// buffer is preceded by the same call without one (size 0), which reports the size needed.
class UrlCache {
public:
    virtual ~UrlCache() = default;

    // Without a buffer and with *size 0: *size becomes the size of the first entry (0: none),
    // nullptr comes back. With a buffer of that size: fills it and returns an enumeration
    // handle, or nullptr on failure.
    virtual UrlCacheHandle FindFirstUrlCacheEntryA(CacheEntryInfo* entry, CacheSize* size) = 0;
    // The same two ways for the next entry; with a buffer, true when it now holds the entry.
    virtual bool FindNextUrlCacheEntryA(UrlCacheHandle handle, CacheEntryInfo* entry,
                                        CacheSize* size) = 0;
    virtual void FindCloseUrlCache(UrlCacheHandle handle) = 0;
    // Without a buffer and *size 0: *size becomes the length of the cookie text for `url` with
    // its closing NUL (0: no cookie). With a buffer of that size: true and the text in it.
    virtual bool InternetGetCookieA(const char* url, char* buffer, CacheSize* size) = 0;
    virtual bool DeleteUrlCacheEntry(const char* sourceUrlName) = 0;
};

// The system's URL cache: WinInet on Windows; an empty cache elsewhere.
std::unique_ptr<UrlCache> CreateSystemUrlCache();

}  // namespace tarvik
