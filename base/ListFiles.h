#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "BaseFuncs.h"
#include "MessagePort.h"

namespace tarvik {

// A file that exists but cannot be opened, read or written; the message names the file and the
// system's reason.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown after a FatalErrorPort returned although it should have ended the program.
class FatalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Splits file content into entries: a line ends at CR LF, a lone CR or a lone LF; a break at the
// very end starts no further line; a NUL ends the content; empty lines and spaces are kept.
TStringList SplitLines(std::string_view content);

// Every entry followed by CR LF, the last one too; no entries give an empty text.
std::string JoinLinesCrLf(const TStringList& lines);

// `path` itself when it exists or no file in its folder has its name under another letter case;
// otherwise the path of that other file (the exact name wins over the others).
std::string ResolveNameNoCase(const std::string& path);

// The whole content of a file. Throws FileError when it cannot be opened or read.
std::string ReadFileBytes(const std::string& path);
// The same into `content`, whose room is reused.
void ReadFileBytes(const std::string& path, std::string& content);

// Appends the entries of a list file to `list`; a missing file adds nothing. The name is resolved
// without regard to case. Throws FileError for a file that exists but cannot be read.
void AppendListFile(TStringList& list, const std::string& fileName);

// Replaces a list file atomically with `entries`, each followed by CR LF. Throws FileError.
void WriteListFile(const std::string& fileName, const TStringList& entries);

// Stores a downloaded text byte for byte: an existing file is replaced atomically unless the text
// is empty (then it stays as it was); a missing file is created. On failure shows the translated
// "Writing file ... failed" box through `onFailure`, which ends the program.
void WriteTextFile(const std::string& fileName, std::string_view text,
                   const FatalErrorPort& onFailure);

}  // namespace tarvik
