#pragma once

#include "BaseFuncs.h"

namespace tarvik {

class PatternMatcher;

// One cookie store as the sweep driver visits it. A sweep asks the verdict for every cookie
// unless `all` is set (then it reads neither list nor the matcher), changes the store only when
// `previewOnly` is false, and returns the cookie records it took, in the order found.
class CookieStore {
public:
    virtual ~CookieStore() = default;
    virtual TStringList Sweep(const TStringList& whitelist, const TStringList& blacklist,
                              PatternMatcher& matcher, bool all, bool previewOnly) = 0;
};

}  // namespace tarvik
