#pragma once

#include <string>

#include "BaseFuncs.h"

namespace tarvik {

// Appends the full path of every file named exactly `name` (case-sensitive) below `folder`, the
// folder itself included, depth first in the order the file system lists entries. Links to
// folders are not followed, so a loop of links cannot make the search endless. A folder that
// cannot be listed adds nothing.
void FindFilesByName(const std::string& folder, const std::string& name, TStringList& list);

}  // namespace tarvik
