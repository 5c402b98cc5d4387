/*
 * Keeps the log-on entry as an XDG Desktop Entry file in the user's configuration folder. Writing
 * builds the whole file, with the path quoted and escaped for the Exec key, and replaces it
 * atomically. Reading finds the Exec key of the [Desktop Entry] group and undoes the string
 * escapes, then the quoting, to get the program path back. Without a home folder, reads give ""
 * and writes throw.
 */
#include "Autostart.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "AtomicFile.h"
#include "SpecialFolders.h"

namespace tarvik {

namespace {

// Empty when UserConfigFolder has no home folder to give; every caller checks this before touching
// the file.
std::string EntryPath() {
    const std::string folder = UserConfigFolder();
    if (folder.empty()) {
        return {};
    }
    return folder + "/autostart/TheTarvikProject.desktop";
}

// Characters that make the Desktop Entry format quote an argument of Exec.
bool IsReserved(char c) {
    return std::string_view(" \t\n\"'\\><~|&;$*?#`=()").find(c) != std::string_view::npos;
}

// The Exec value for a program path without arguments. The quoting rule comes first, then
// the escapes of a string value, so a backslash in a quoted path is written four times.
std::string ExecValue(const std::string& path) {
    // Quoting is all or nothing: one reserved character anywhere quotes the whole path, and inside
    // the quotes only ", `, $ and backslash get a backslash. Example: in /opt/my app/a\b the blank
    // forces quotes, and the one backslash becomes two by the quoting rule and four after the
    // string escapes. /opt/50% needs no quotes and becomes /opt/50%%.
    std::string argument;
    bool quote = false;
    for (const char c : path) {
        if (IsReserved(c) || c == '\r') {
            quote = true;
        }
    }
    if (quote) {
        argument.push_back('"');
    }
    for (const char c : path) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            argument.push_back('\\');
        }
        argument.push_back(c);
        if (c == '%') {
            argument.push_back('%');  // a literal %, not a field code
        }
    }
    if (quote) {
        argument.push_back('"');
    }

    std::string value;
    for (const char c : argument) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\r':
                value += "\\r";
                break;
            case '\t':
                value += "\\t";
                break;
            default:
                value.push_back(c);
        }
    }
    return value;
}

// Undoes the string escapes \s, \n, \t, \r and \\. Any other backslash pair, and a lone backslash
// at the end, stays as written, so the quoting escapes ExecValue wrote are still there for
// FirstArgument.
std::string UnescapeStringValue(std::string_view value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text.push_back(value[i]);
            continue;
        }
        switch (value[++i]) {
            case 's':
                text.push_back(' ');
                break;
            case 'n':
                text.push_back('\n');
                break;
            case 't':
                text.push_back('\t');
                break;
            case 'r':
                text.push_back('\r');
                break;
            case '\\':
                text.push_back('\\');
                break;
            default:
                // Not a string escape: left for the quoting rule.
                text.push_back('\\');
                text.push_back(value[i]);
        }
    }
    return text;
}

// The program of an Exec command line: its first argument, unquoted.
std::string FirstArgument(const std::string& command) {
    // Leading blanks are skipped. A quoted argument runs to the next unescaped quote, or to the
    // end of the text, and each backslash takes the next character as it is. An unquoted argument
    // ends at the first blank. Afterwards %% becomes %. Example: "/opt/my app/t" --min gives
    // /opt/my app/t.
    std::string argument;
    std::size_t i = 0;
    while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) {
        ++i;
    }
    if (i < command.size() && command[i] == '"') {
        for (++i; i < command.size() && command[i] != '"'; ++i) {
            if (command[i] == '\\' && i + 1 < command.size()) {
                ++i;
            }
            argument.push_back(command[i]);
        }
    } else {
        for (; i < command.size() && command[i] != ' ' && command[i] != '\t'; ++i) {
            argument.push_back(command[i]);
        }
    }
    std::string path;
    for (std::size_t k = 0; k < argument.size(); ++k) {
        path.push_back(argument[k]);
        if (argument[k] == '%' && k + 1 < argument.size() && argument[k + 1] == '%') {
            ++k;
        }
    }
    return path;
}

// Also drops a trailing carriage return, so a file with CRLF line ends still matches group and key
// names.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

// Only the first Exec key inside a [Desktop Entry] group counts. Keys of other groups, and lines
// before any group, are skipped. The key name is compared exactly, so a differently cased or
// bracketed Exec does not match.
std::string ReadAutostartEntry() {
    const std::string path = EntryPath();
    if (path.empty()) {
        return {};
    }
    // An entry that cannot be read counts as none, like a Run key that cannot be opened.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    bool inMainGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view text = TrimBlanks(line);
        if (!text.empty() && text.front() == '[') {
            inMainGroup = text == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) {
            continue;
        }
        const auto equals = text.find('=');
        if (equals == std::string_view::npos || TrimBlanks(text.substr(0, equals)) != "Exec") {
            continue;
        }
        return FirstArgument(UnescapeStringValue(TrimBlanks(text.substr(equals + 1))));
    }
    return {};
}

// The autostart folder must exist first, because WriteFileAtomically makes its temporary file in
// that folder. The write's own std::system_error is also a std::runtime_error.
void WriteAutostartEntry(const std::string& executablePath) {
    const std::string path = EntryPath();
    if (path.empty()) {
        throw std::runtime_error("There is no home folder for the autostart entry");
    }
    const std::string content =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Tarvik\n"
        "Exec=" +
        ExecValue(executablePath) +
        "\n"
        "X-GNOME-Autostart-enabled=true\n";
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (error) {
        throw std::runtime_error("Cannot create the folder of " + path + ": " + error.message());
    }
    WriteFileAtomically(path, content);
}

void DeleteAutostartEntry() {
    const std::string path = EntryPath();
    if (!path.empty()) {
        ::unlink(path.c_str());
    }
}

// readlink adds no NUL and silently cuts a long target short. A length equal to the buffer size
// may therefore be cut, so the buffer doubles, from PATH_MAX to twice that and so on, and the link
// is read again.
std::string RunningExecutablePath() {
    std::string buffer(PATH_MAX, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            throw std::system_error(errno, std::generic_category(),
                                    "Cannot find the running program's file");
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace tarvik
