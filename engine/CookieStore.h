#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "BaseFuncs.h"

namespace tarvik {

class PatternMatcher;
class Verdict;

// Receives the record ("site<FS>name<FS>value") of one cookie a sweep took; the view is valid
// only during the call.
using RecordSink = std::function<void(std::string_view record)>;

// The verdict of a sweep, which may still be in the making when the sweep starts, so that
// stores can read their cookies meanwhile: waits until it is made (and rethrows what failed
// it). It may be called from any thread, and as often as wanted; the verdict it gives is used
// by one thread at a time.
using VerdictSource = std::function<Verdict&()>;

// One cookie store as the sweep driver visits it. A sweep asks the verdict for every cookie
// unless `all` is set (then it reads neither list nor the matcher), changes the store only when
// `previewOnly` is false, and returns the cookie records it took, in the order found.
class CookieStore {
public:
    virtual ~CookieStore() = default;
    virtual TStringList Sweep(const TStringList& whitelist, const TStringList& blacklist,
                              PatternMatcher& matcher, bool all, bool previewOnly) = 0;
    // The same with the verdict of the whole sweep, which remembers the keys it judged, handing
    // the records to `sink` in the order found instead of keeping them; returns their number.
    // `sink` is called on the calling thread. Stores that do not override it are given the
    // verdict's lists and matcher.
    virtual std::size_t SweepInto(const VerdictSource& verdict, bool all, bool previewOnly,
                                  const RecordSink& sink);
};

}  // namespace tarvik
