#pragma once

#include <string>

namespace tarvik {

// Shell special-folder identifiers the program asks for.
inline constexpr int CSIDL_APPDATA = 0x001a;

// Path of a special folder without a closing separator, or "" when the system cannot give it.
// On Linux CSIDL_APPDATA is $XDG_DATA_HOME, else $HOME/.local/share.
std::string SystemSpecialFolderPath(int csidl);

// Folder below which browser profiles keep their cookies.txt files, ending with a separator,
// or "" when there is none to search (no home folder).
std::string MozillaSearchRoot();

// The separator the file system uses between folder and name.
char PathSeparator();

#ifndef _WIN32
// The user's configuration folder: $XDG_CONFIG_HOME when set and not empty, else
// $HOME/.config; "" when there is no home folder. No closing separator.
std::string UserConfigFolder();
#endif

}  // namespace tarvik
