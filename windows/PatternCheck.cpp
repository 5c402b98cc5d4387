#include "PatternCheck.h"

#include "PatternMatcher.h"

namespace tarvik {

std::optional<std::string> PatternProblem(const std::string& pattern) {
    PatternMatcher matcher;
    try {
        // Searching the empty text compiles the pattern, as a sweep's first search does.
        matcher.FirstMatch(pattern, "");
    } catch (const PatternError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

}  // namespace tarvik
