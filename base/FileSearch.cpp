#include "FileSearch.h"

#include <filesystem>
#include <system_error>

#include "SpecialFolders.h"

namespace tarvik {

void FindFilesByName(const std::string& folder, const std::string& name, TStringList& list) {
    namespace fs = std::filesystem;
    std::string base = folder;
    if (base.empty() || base.back() != PathSeparator()) {
        base += PathSeparator();
    }
    std::error_code ec;
    fs::directory_iterator it(base, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string entryName = it->path().filename().string();
        std::error_code statusError;
        const fs::file_status own = it->symlink_status(statusError);
        if (fs::is_directory(own)) {
            FindFilesByName(base + entryName, name, list);
            continue;
        }
        // A link to a folder is passed over, so a loop of links cannot trap the search; a link
        // to a file (or to nothing) counts as a file.
        if (fs::is_symlink(own) && fs::is_directory(it->status(statusError))) {
            continue;
        }
        if (entryName == name) {
            list.push_back(base + entryName);
        }
    }
}

}  // namespace tarvik
