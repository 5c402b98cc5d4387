#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarvik {

// Replaces (or creates) `path` with exactly `bytes`: written to a temporary file in the same
// folder, flushed to disk and renamed over the old file, so readers and crashes see either the
// old content or the new one. A link is followed: its target is replaced. An existing file keeps
// its permissions. Throws std::system_error; the old file is then untouched.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// Takes the new content piece by piece, in order.
using ContentSink = std::function<void(std::string_view)>;
// As above, with the content handed by `produce` to the sink it is given, so that a large one
// need not be whole in memory. An exception from `produce` leaves the old file untouched and
// passes on.
void WriteFileAtomically(const std::string& path,
                         const std::function<void(const ContentSink&)>& produce);

}  // namespace tarvik
