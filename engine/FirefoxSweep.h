#pragma once

#include <string>

#include "BaseFuncs.h"
#include "CookieStore.h"

namespace tarvik {

// Sweeps every "cookies.txt" below `searchRoot`: takes the judged cookie lines out and writes the
// rest back (to "mrv-cookies-changed" while "parent.lock" marks the profile as in use). Failures
// stay inside the file they concern; that file is left as it was.
TStringList SweepFirefoxCookies(const std::string& searchRoot, const TStringList& whitelist,
                                const TStringList& blacklist, PatternMatcher& matcher, bool all,
                                bool previewOnly);
TStringList SweepFirefoxCookies(const std::string& searchRoot, Verdict& verdict, bool all,
                                bool previewOnly);

class FirefoxStore : public CookieStore {
public:
    explicit FirefoxStore(std::string searchRoot) : searchRoot_(std::move(searchRoot)) {}
    TStringList Sweep(const TStringList& whitelist, const TStringList& blacklist,
                      PatternMatcher& matcher, bool all, bool previewOnly) override {
        return SweepFirefoxCookies(searchRoot_, whitelist, blacklist, matcher, all, previewOnly);
    }
    TStringList SweepJudged(Verdict& verdict, bool all, bool previewOnly) override {
        return SweepFirefoxCookies(searchRoot_, verdict, all, previewOnly);
    }

private:
    std::string searchRoot_;
};

}  // namespace tarvik
