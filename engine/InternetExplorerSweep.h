#pragma once

#include "BaseFuncs.h"
#include "CookieStore.h"
#include "UrlCache.h"

namespace tarvik {

// The site key of a cache entry: its source URL after the first "@", else the whole URL.
std::string CacheSiteKey(std::string_view sourceUrl);
// "http://" + the site key, with "/" appended when the key holds a "/" but does not end with one.
std::string CookieUrlFor(std::string_view siteKey);

// Walks the cookie entries of the URL cache, judges each entry's site key, records every
// name=value pair of a taken entry's cookie text and deletes the entry unless previewing.
// A PatternError ends the walk and reaches the caller.
TStringList SweepInternetExplorerCookies(UrlCache& cache, const TStringList& whitelist,
                                         const TStringList& blacklist, PatternMatcher& matcher,
                                         bool all, bool previewOnly);
TStringList SweepInternetExplorerCookies(UrlCache& cache, const VerdictSource& verdict, bool all,
                                         bool previewOnly);

class InternetExplorerStore : public CookieStore {
public:
    explicit InternetExplorerStore(UrlCache& cache) : cache_(cache) {}
    TStringList Sweep(const TStringList& whitelist, const TStringList& blacklist,
                      PatternMatcher& matcher, bool all, bool previewOnly) override {
        return SweepInternetExplorerCookies(cache_, whitelist, blacklist, matcher, all,
                                            previewOnly);
    }
    std::size_t SweepInto(const VerdictSource& verdict, bool all, bool previewOnly,
                          const RecordSink& sink) override {
        const TStringList records = SweepInternetExplorerCookies(cache_, verdict, all, previewOnly);
        for (const std::string& record : records) {
            sink(record);
        }
        return records.size();
    }

private:
    UrlCache& cache_;
};

}  // namespace tarvik
