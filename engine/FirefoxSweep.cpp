#include "FirefoxSweep.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "AtomicFile.h"
#include "CookieCleaning.h"
#include "FileSearch.h"
#include "ListFiles.h"
#include "SpecialFolders.h"
#include "Verdict.h"

namespace tarvik {

namespace {

// The tab-separated fields of a cookie line that the sweep uses; fields a short line lacks
// count as empty.
struct CookieFields {
    std::string_view domain;
    std::string_view flag;
    std::string_view path;
    std::string_view name;
    std::string_view value;
};

// The first `count` fields of `line` into `fields`. Fields are short: a plain loop beats a
// library search per field.
void SplitFields(std::string_view line, std::string_view* fields, std::size_t count) {
    std::size_t index = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size() && index + 1 < count; ++i) {
        if (line[i] == '\t') {
            fields[index++] = line.substr(start, i - start);
            start = i + 1;
        }
    }
    // The last field wanted runs to the next tab or the end.
    if (index < count && start <= line.size()) {
        const std::string_view rest = line.substr(start);
        fields[index] = rest.substr(0, rest.find('\t'));
    }
}

// Domain, flag and path, all that the site key needs; none for comment lines, blank lines and
// lines without a tab, which are kept as they are and never judged.
std::optional<CookieFields> SplitKeyFields(std::string_view line) {
    std::string_view fields[3];
    SplitFields(line, fields, 3);
    const bool tabAfterDomain = fields[0].size() < line.size();
    if (!tabAfterDomain || fields[0].empty() || line[0] == '#') {
        return std::nullopt;
    }
    return CookieFields{fields[0], fields[1], fields[2], {}, {}};
}

CookieFields SplitCookieLine(std::string_view line) {
    std::string_view fields[7];
    SplitFields(line, fields, 7);
    return {fields[0], fields[1], fields[2], fields[5], fields[6]};
}

// Calls `visit` with each line of `content` as the list reader splits it: a line ends at CR LF,
// a lone CR or a lone LF, a break at the very end opens no further line, NUL ends the content.
template <typename Visit>
void ForEachLine(std::string_view content, Visit&& visit) {
    content = content.substr(0, content.find('\0'));
    const char* const end = content.data() + content.size();
    const char* start = content.data();
    // The next LF and the next CR at or after `start` (or `end`), each looked for once.
    const char* newline = nullptr;
    const char* cr = nullptr;
    const auto find = [&](char byte) {
        const void* found = std::memchr(start, byte, static_cast<std::size_t>(end - start));
        return found != nullptr ? static_cast<const char*>(found) : end;
    };
    while (start < end) {
        if (newline == nullptr || newline < start) {
            newline = find('\n');
        }
        if (cr == nullptr || cr < start) {
            cr = find('\r');
        }
        const char* const lineEnd = std::min(newline, cr);
        visit(std::string_view(start, static_cast<std::size_t>(lineEnd - start)));
        if (lineEnd == end) {
            break;
        }
        start = lineEnd + 1;
        if (*lineEnd == '\r' && start < end && *start == '\n') {
            ++start;
        }
    }
}

// A line read but not yet answered.
struct PendingLine {
    std::string_view line;
    bool cookie = false;
    std::string siteKey;
    std::uint64_t hash = 0;
};
constexpr std::size_t kLookahead = 16;

// The site key of a cookie line: its domain, followed by its path when the flag says so.
void AssignSiteKey(std::string& siteKey, const CookieFields& fields) {
    siteKey.assign(fields.domain);
    if (fields.flag == "TRUE") {
        siteKey.append(fields.path);
    }
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of(PathSeparator());
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool EntryExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}


}  // namespace

TStringList SweepFirefoxCookies(const std::string& searchRoot, const TStringList& whitelist,
                                const TStringList& blacklist, PatternMatcher& matcher, bool all,
                                bool previewOnly) {
    // Taking everything reads neither list nor matcher.
    const TStringList none;
    Verdict verdict(all ? none : whitelist, all ? none : blacklist, matcher);
    TStringList result;
    SweepFirefoxCookies(searchRoot, verdict, all, previewOnly,
                        [&result](std::string_view record) { result.emplace_back(record); });
    return result;
}

std::size_t SweepFirefoxCookies(const std::string& searchRoot, Verdict& verdict, bool all,
                                bool previewOnly, const RecordSink& sink) {
    TStringList files;
    if (!searchRoot.empty()) {
        FindFilesByName(searchRoot, "cookies.txt", files);
    }

    std::size_t count = 0;
    std::string siteKey;
    std::string record;
    std::vector<std::string_view> takenLines;  // into the file's content
    std::string kept;
    std::array<PendingLine, kLookahead> lookahead;
    for (const std::string& file : files) {
        std::string content;
        takenLines.clear();
        bool deliver = previewOnly;  // a preview lists what it saw, even before a failure
        try {
            content = ReadFileBytes(file);
            if (!previewOnly) {
                kept.clear();
                kept.reserve(content.size() + content.size() / 16);
            }
            const auto settle = [&](const PendingLine& pending) {
                if (pending.cookie &&
                    (all || verdict.IsCookieToDelete(pending.siteKey, pending.hash))) {
                    takenLines.push_back(pending.line);
                } else if (!previewOnly) {
                    kept.append(pending.line).append("\r\n");
                }
            };
            // Lines are answered kLookahead lines after they are read, so that the verdict's
            // memory for their keys is fetched meanwhile; answers still come in line order.
            std::size_t read = 0;
            ForEachLine(content, [&](std::string_view line) {
                PendingLine& pending = lookahead[read % kLookahead];
                if (read >= kLookahead) {
                    settle(pending);
                }
                pending.line = line;
                const auto fields = SplitKeyFields(line);
                pending.cookie = fields.has_value();
                if (pending.cookie && !all) {
                    AssignSiteKey(pending.siteKey, *fields);
                    pending.hash = Verdict::KeyHash(pending.siteKey);
                    verdict.PrefetchSlot(pending.hash);
                }
                ++read;
                if (read > kLookahead / 2 && !all) {
                    const PendingLine& halfway = lookahead[(read - kLookahead / 2 - 1) % kLookahead];
                    if (halfway.cookie) {
                        verdict.PrefetchText(halfway.hash);
                    }
                }
            });
            for (std::size_t i = read > kLookahead ? read - kLookahead : 0; i < read; ++i) {
                settle(lookahead[i % kLookahead]);
            }
            if (!previewOnly) {
                // While the browser holds the profile, its cookies.txt is left alone.
                const std::string folder = FolderOf(file);
                const std::string target =
                    EntryExists(folder + "parent.lock") ? folder + "mrv-cookies-changed" : file;
                WriteFileAtomically(target, kept);
                deliver = true;
            }
        } catch (const std::exception&) {
            // The file stays as it was. A deleting sweep reports only what it removed.
        }
        if (deliver) {
            for (const std::string_view line : takenLines) {
                const CookieFields fields = SplitCookieLine(line);
                AssignSiteKey(siteKey, fields);
                AppendCookieRecord(record, siteKey, fields.name, fields.value);
                sink(record);
            }
            count += takenLines.size();
        }
    }
    // Give back the largest buffers; the sweep is over.
    std::string().swap(kept);
    return count;
}

}  // namespace tarvik
