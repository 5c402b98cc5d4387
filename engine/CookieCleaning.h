#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "BaseFuncs.h"
#include "CookieStore.h"

namespace tarvik {

class PatternMatcher;

// "site<FS>name<FS>value", FS being FieldSeparator.
std::string MakeCookieRecord(std::string_view siteKey, std::string_view name,
                             std::string_view value);
// The same into `record`, whose room is reused.
void AppendCookieRecord(std::string& record, std::string_view siteKey, std::string_view name,
                        std::string_view value);
// The same with the site key in two parts, `site` followed by `sitePath`, as a cookie line
// holds them. Inline, as it is done for every record a sweep takes: sized once and filled in
// place, the record's room mostly there already.
inline void AppendCookieRecord(std::string& record, std::string_view site,
                               std::string_view sitePath, std::string_view name,
                               std::string_view value) {
    record.resize(site.size() + sitePath.size() + name.size() + value.size() + 2);
    char* out = record.data();
    out = std::copy(site.begin(), site.end(), out);
    out = std::copy(sitePath.begin(), sitePath.end(), out);
    *out++ = FieldSeparator;
    out = std::copy(name.begin(), name.end(), out);
    *out++ = FieldSeparator;
    std::copy(value.begin(), value.end(), out);
}

// True when the cookie of `siteKey` is to be taken: no whitelist entry and some blacklist entry
// finds a non-empty first match in it. Empty entries are passed over unless one is the first
// entry tried. Throws PatternError.
bool IsCookieToDelete(std::string_view siteKey, const TStringList& whitelist,
                      const TStringList& blacklist, PatternMatcher& matcher);

// Where a sweep finds its lists and its two stores.
struct SweepSources {
    std::string dataFolder;  // ends with a separator
    CookieStore* internetExplorer = nullptr;
    CookieStore* firefox = nullptr;
};

// One sweep: reads the lists the options ask for, sweeps the URL cache, then the cookie files,
// and hands every record taken to `sink` (URL cache first); returns their number. Errors reach
// the caller unchanged.
std::size_t SweepCookies(const SweepSources& sources, bool marketing, bool registry, bool all,
                         bool previewOnly, const RecordSink& sink);
std::size_t SweepCookies(bool marketing, bool registry, bool all, bool previewOnly,
                         const RecordSink& sink);

// The same, returning every record taken.
TStringList CleanCookies(const SweepSources& sources, bool marketing, bool registry, bool all,
                         bool previewOnly);
// The same over the system's sources: DataFolder, the system URL cache, the Mozilla profiles.
TStringList CleanCookies(bool marketing, bool registry, bool all, bool previewOnly);

// A deleting sweep; returns the number of cookies removed.
int DeleteCookies(const SweepSources& sources, bool marketing, bool registry, bool all);
int DeleteCookies(bool marketing, bool registry, bool all);

// What a deleting sweep would take now, changing nothing.
TStringList PreviewCookies(const SweepSources& sources, bool marketing, bool registry, bool all);
TStringList PreviewCookies(bool marketing, bool registry, bool all);

}  // namespace tarvik
