#pragma once

#include <string>

#include "MessagePort.h"

namespace tarvik {

// The per-user folder "TheTarvikProject" inside `appDataPath`, ending with a separator. An empty
// path puts it at the root.
std::string DataFolderPathFor(const std::string& appDataPath);

// Fixes DataFolder once at program start and creates the folder (one level). When it cannot be
// created, shows the "Error writing Application Data" box through `showError` and returns false:
// the program then ends without opening a window.
bool SetUpDataFolder(const ErrorBoxPort& showError);

// The program-wide data folder, ending with a separator; empty before SetUpDataFolder.
const std::string& DataFolder();

}  // namespace tarvik
