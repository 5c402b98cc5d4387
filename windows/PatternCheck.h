#pragma once

#include <optional>
#include <string>

namespace tarvik {

// The matcher's message for a pattern that a sweep could not use (one that does not compile, or
// the empty pattern), or nothing for a usable one.
std::optional<std::string> PatternProblem(const std::string& pattern);

}  // namespace tarvik
