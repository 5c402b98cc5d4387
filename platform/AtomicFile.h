#pragma once

#include <string>
#include <string_view>

namespace tarvik {

// Replaces (or creates) `path` with exactly `bytes`: written to a temporary file in the same
// folder, flushed to disk and renamed over the old file, so readers and crashes see either the
// old content or the new one. A link is followed: its target is replaced. An existing file keeps
// its permissions. Throws std::system_error; the old file is then untouched.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace tarvik
