/*
 * Reads and writes the program's list files and downloaded texts. Every name first goes through
 * ResolveNameNoCase, so a file whose name differs only in ASCII letter case is read or replaced
 * instead of a second file being made beside it. Reading runs ReadFileBytes, then SplitLines.
 * Writing hands JoinLinesCrLf's text or the raw text to WriteFileAtomically; its std::system_error
 * becomes FileError, or, in WriteTextFile, a translated box through the fatal port followed by
 * FatalError.
 */
#include "ListFiles.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "AtomicFile.h"
#include "Translation.h"

namespace tarvik {

namespace fs = std::filesystem;

namespace {

std::string Reason(int error) {
    return std::generic_category().message(error);
}

// Only A to Z are folded, so "LIST.TXT" equals "list.txt", but the bytes of any other character
// must match exactly.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The index where the file name begins: just after the last separator (either slash on Windows,
// only '/' elsewhere), or 0 when there is none; "a/b.txt" gives 2.
std::size_t NameStart(const std::string& path) {
#ifdef _WIN32
    const auto slash = path.find_last_of("\\/");
#else
    const auto slash = path.rfind('/');
#endif
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

TStringList SplitLines(std::string_view content) {
    content = content.substr(0, content.find('\0'));
    TStringList lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(content.substr(start));
            break;
        }
        lines.emplace_back(content.substr(start, end - start));
        start = end + 1;
        // CR LF is one break, LF CR is two: "a\r\nb\n\nc" gives "a", "b", "", "c", and "a\n\rb"
        // gives "a", "", "b".
        if (content[end] == '\r' && start < content.size() && content[start] == '\n') {
            ++start;
        }
    }
    return lines;
}

std::string JoinLinesCrLf(const TStringList& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::string ResolveNameNoCase(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links, so an existing link counts as found even when its
    // target is gone.
    if (fs::exists(fs::symlink_status(path, ec))) {
        return path;
    }
    const std::size_t nameStart = NameStart(path);
    const std::string folder = path.substr(0, nameStart);
    const std::string_view name = std::string_view(path).substr(nameStart);
    // A path ending in a separator names no file and comes back as it is.
    if (name.empty()) {
        return path;
    }
    std::string best;
    // An empty folder part means the current folder. A folder that cannot be listed leaves best
    // empty, so the path comes back unchanged.
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        // Of several case variants the byte-wise smallest wins, so the choice does not depend on
        // listing order: for "list.txt" with only "List.txt" and "LIST.TXT" present, 'I' sorts
        // before 'i' and "LIST.TXT" is taken.
        if (EqualsIgnoringAsciiCase(candidate, name) && (best.empty() || candidate < best)) {
            best = candidate;
        }
    }
    return best.empty() ? path : folder + best;
}

std::string ReadFileBytes(const std::string& path) {
    std::string content;
    ReadFileBytes(path, content);
    return content;
}

void ReadFileBytes(const std::string& path, std::string& content) {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"),
                                                            &std::fclose);
    if (!file) {
        throw FileError("Cannot open file " + path + ": " + Reason(errno));
    }
    // Read straight into the string, sized up front (one byte more shows the end), so that a
    // large file is neither copied nor moved while it grows.
    std::error_code sizeError;
    const auto size = fs::file_size(path, sizeError);
    // The extra byte lets the end show at the first read: for a 100-byte file, wanted is 101,
    // fread returns 100 < 101, and the loop stops without growing. A file of unknown size starts
    // at 65536 bytes, and the buffer doubles whenever a read fills it.
    const std::size_t wanted = sizeError ? 65536 : static_cast<std::size_t>(size) + 1;
    if (wanted > content.capacity()) {
        // What the buffer held needs no copy; a little room spares the next file of about
        // this size another allocation.
        content.clear();
        content.reserve(wanted + wanted / 16);
    }
    content.resize(wanted);
    std::size_t used = 0;
    for (;;) {
        if (used == content.size()) {
            content.resize(content.size() * 2);
        }
        const std::size_t room = content.size() - used;
        const std::size_t got = std::fread(content.data() + used, 1, room, file.get());
        used += got;
        // A short read means either the end or an error; ferror tells them apart before the string
        // is trimmed to what was read.
        if (got < room) {
            if (std::ferror(file.get())) {
                throw FileError("Cannot read file " + path + ": " + Reason(errno));
            }
            content.resize(used);
            return;
        }
    }
}

void AppendListFile(TStringList& list, const std::string& fileName) {
    const std::string path = ResolveNameNoCase(fileName);
    std::error_code ec;
    // A missing file gives false with no error and adds nothing. A path that cannot be checked
    // sets ec and throws instead.
    if (!fs::exists(path, ec)) {
        if (ec) {
            throw FileError("Cannot open file " + path + ": " + ec.message());
        }
        return;
    }
    TStringList entries = SplitLines(ReadFileBytes(path));
    list.insert(list.end(), std::make_move_iterator(entries.begin()),
                std::make_move_iterator(entries.end()));
}

void WriteListFile(const std::string& fileName, const TStringList& entries) {
    try {
        WriteFileAtomically(ResolveNameNoCase(fileName), JoinLinesCrLf(entries));
    } catch (const std::system_error& e) {
        throw FileError(e.what());
    }
}

void WriteTextFile(const std::string& fileName, std::string_view text,
                   const FatalErrorPort& onFailure) {
    std::string error;
    try {
        const std::string path = ResolveNameNoCase(fileName);
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        // A folder of that name is no file: writing to it fails below and says so.
        if (text.empty() && fs::exists(status) && !fs::is_directory(status)) {
            return;  // a failed download keeps the list of an earlier start
        }
        WriteFileAtomically(path, text);
        return;
    } catch (const std::system_error& e) {
        error = e.what();
    }
    const std::string name = fileName.substr(NameStart(fileName));
    const std::string message =
        Translate("Writing file " + name +
                  " failed,\r\nplease make sure you got proper permissions.") +
        "\r\n\r\nError: " + error;
    onFailure(Translate("Error"), message);
    throw FatalError(message);
}

}  // namespace tarvik
