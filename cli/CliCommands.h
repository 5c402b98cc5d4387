#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarvik {

struct CliOptions {
    std::string command;  // preview, clean or update
    std::optional<bool> all;
    std::optional<bool> marketing;
    std::optional<bool> registry;
    bool json = false;
};

struct UsageError {
    std::string message;
};

// Reads `preview|clean|update [--all] [--lists] [--marketing|--no-marketing]
// [--registry|--no-registry] [--json]`; of two opposite flags the last one holds.
std::variant<CliOptions, UsageError> ParseCliArguments(int argc, const char* const* argv);

// One preview line: site, name and value separated by tabs, with backslash, tab, CR and LF
// escaped; or one JSON object.
std::string FormatRecord(std::string_view record, bool json);
// The same, appended to `line`.
void AppendFormattedRecord(std::string& line, std::string_view record, bool json);

// The whole program: exit status 0 on success, 1 on an error, 2 on a usage error.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace tarvik
