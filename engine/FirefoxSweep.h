#pragma once

#include <cstdint>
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
// The same with the verdict of the whole sweep, handing each file's records to `sink` once the
// file is done (a deleting sweep only those of files written back), in the order of the files;
// returns their number. Once the files hold `twoThreadsFrom` bytes together, the verdict answers
// on a thread of its own while the calling thread reads and settles files (the sink is called
// on the calling thread all the same).
inline constexpr std::uintmax_t kTwoThreadsFrom = 1024 * 1024;
std::size_t SweepFirefoxCookies(const std::string& searchRoot, const VerdictSource& verdict,
                                bool all, bool previewOnly, const RecordSink& sink,
                                std::uintmax_t twoThreadsFrom = kTwoThreadsFrom);

class FirefoxStore : public CookieStore {
public:
    explicit FirefoxStore(std::string searchRoot) : searchRoot_(std::move(searchRoot)) {}
    TStringList Sweep(const TStringList& whitelist, const TStringList& blacklist,
                      PatternMatcher& matcher, bool all, bool previewOnly) override {
        return SweepFirefoxCookies(searchRoot_, whitelist, blacklist, matcher, all, previewOnly);
    }
    std::size_t SweepInto(const VerdictSource& verdict, bool all, bool previewOnly,
                          const RecordSink& sink) override {
        return SweepFirefoxCookies(searchRoot_, verdict, all, previewOnly, sink);
    }

private:
    std::string searchRoot_;
};

}  // namespace tarvik
