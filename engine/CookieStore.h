#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "BaseFuncs.h"

namespace tarvik {

class PatternMatcher;
class Verdict;

// Receives the record ("site<FS>name<FS>value") of one cookie a sweep took; the view is valid
// only during the call.
using RecordSink = std::function<void(std::string_view record)>;

// Makes another verdict over the same lists with a matcher of its own, for a second thread of
// the same sweep; it answers exactly as the first one does. Called on the sweep's own thread
// while the first verdict is not in use.
using VerdictFactory = std::function<std::shared_ptr<Verdict>()>;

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
    // A store may sweep on a second thread with a verdict from `anotherVerdict`; `sink` is then
    // called from either thread, but never from both at once. Stores that do not override it
    // are given the verdict's lists and matcher.
    virtual std::size_t SweepInto(Verdict& verdict, const VerdictFactory& anotherVerdict, bool all,
                                  bool previewOnly, const RecordSink& sink);
};

}  // namespace tarvik
