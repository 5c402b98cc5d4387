#include <memory>

#include "UrlCache.h"

namespace tarvik {

namespace {

// No Internet Explorer exists here, so its cache holds nothing: every probe reports size 0.
class EmptyUrlCache final : public UrlCache {
public:
    UrlCacheHandle FindFirstUrlCacheEntryA(CacheEntryInfo* /*entry*/, CacheSize* size) override {
        *size = 0;
        return nullptr;
    }
    bool FindNextUrlCacheEntryA(UrlCacheHandle /*handle*/, CacheEntryInfo* /*entry*/,
                                CacheSize* size) override {
        *size = 0;
        return false;
    }
    void FindCloseUrlCache(UrlCacheHandle /*handle*/) override {}
    bool InternetGetCookieA(const char* /*url*/, char* /*buffer*/, CacheSize* size) override {
        *size = 0;
        return false;
    }
    bool DeleteUrlCacheEntry(const char* /*sourceUrlName*/) override { return false; }
};

}  // namespace

std::unique_ptr<UrlCache> CreateSystemUrlCache() {
    return std::make_unique<EmptyUrlCache>();
}

}  // namespace tarvik
