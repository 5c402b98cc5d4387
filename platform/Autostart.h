#pragma once

#include <string>

namespace tarvik {

// The entry that starts the program at log-on: on Linux the XDG autostart file
// $XDG_CONFIG_HOME/autostart/TheTarvikProject.desktop, on Windows the Run value
// "TheTarvikProject". Reads give the executable's path, or "" when there is no entry.
std::string ReadAutostartEntry();
// Throws std::runtime_error when the entry cannot be written.
void WriteAutostartEntry(const std::string& executablePath);
// Ignores whether there was anything to delete.
void DeleteAutostartEntry();

// The full path of the running executable file.
std::string RunningExecutablePath();

}  // namespace tarvik
