#include "DataFolder.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "BaseFuncs.h"
#include "SpecialFolders.h"

namespace tarvik {

namespace {

std::string& DataFolderStorage() {
    static std::string folder;
    return folder;
}

// Creates `folder` with every missing parent. On a fresh account even the application data
// folder may be missing; the folders made here are the user's own, so only the owner gets in.
bool CreateFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = fs::path(folder).lexically_normal();
    if (!target.has_filename()) {
        target = target.parent_path();  // the closing separator
    }
    std::vector<fs::path> missing;
    for (fs::path p = target; !p.empty() && p != p.root_path(); p = p.parent_path()) {
        if (fs::exists(fs::symlink_status(p, ec))) {
            break;
        }
        missing.push_back(p);
    }
    fs::create_directories(target, ec);
    if (ec || !fs::is_directory(target, ec)) {
        return false;
    }
    for (const fs::path& made : missing) {
        fs::permissions(made, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    return true;
}

}  // namespace

std::string DataFolderPathFor(const std::string& appDataPath) {
    const char separator = PathSeparator();
    std::string path = appDataPath;
    if (path.empty() || path.back() != separator) {
        path += separator;
    }
    return path + "TheTarvikProject" + separator;
}

bool SetUpDataFolder(const ErrorBoxPort& showError) {
    // The program calls this once at start; tests call it again to point it at a new folder.
    std::string& folder = DataFolderStorage();
    folder = DataFolderPathFor(GetSpecialFolderPath(CSIDL_APPDATA));
    if (CreateFolder(folder)) {
        return true;
    }
    showError("Error writing Application Data",
              "Could not create application data directory.\r\n\r\n"
              "This means that your setup is broken because you do not have sufficient "
              "permissions.\r\n\r\n"
              "Please contact your system administrator");
    return false;
}

const std::string& DataFolder() {
    return DataFolderStorage();
}

}  // namespace tarvik
