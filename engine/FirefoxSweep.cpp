#include "FirefoxSweep.h"

#include <exception>
#include <filesystem>
#include <iterator>
#include <string_view>

#include "AtomicFile.h"
#include "CookieCleaning.h"
#include "FileSearch.h"
#include "ListFiles.h"
#include "SpecialFolders.h"
#include "Verdict.h"

namespace tarvik {

namespace {

// Comment lines, blank lines and lines without a tab are kept as they are and never judged.
bool IsCookieLine(std::string_view line) {
    const auto tab = line.find('\t');
    return tab != std::string_view::npos && tab > 0 && line[0] != '#';
}

// The tab-separated fields of a cookie line that the sweep uses; fields a short line lacks
// count as empty.
struct CookieFields {
    std::string_view domain;
    std::string_view flag;
    std::string_view path;
    std::string_view name;
    std::string_view value;
};

CookieFields SplitCookieLine(std::string_view line) {
    std::string_view fields[7];
    std::size_t index = 0;
    std::size_t start = 0;
    while (index < 7) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields[index] = line.substr(start);
            break;
        }
        fields[index++] = line.substr(start, tab - start);
        start = tab + 1;
    }
    return {fields[0], fields[1], fields[2], fields[5], fields[6]};
}

// Calls `visit` with each line of `content` as the list reader splits it: a line ends at CR LF,
// a lone CR or a lone LF, a break at the very end opens no further line, NUL ends the content.
template <typename Visit>
void ForEachLine(std::string_view content, Visit&& visit) {
    content = content.substr(0, content.find('\0'));
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            visit(content.substr(start));
            break;
        }
        visit(content.substr(start, end - start));
        start = end + 1;
        if (content[end] == '\r' && start < content.size() && content[start] == '\n') {
            ++start;
        }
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

void AppendAll(TStringList& to, TStringList&& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

TStringList SweepFirefoxCookies(const std::string& searchRoot, const TStringList& whitelist,
                                const TStringList& blacklist, PatternMatcher& matcher, bool all,
                                bool previewOnly) {
    // Taking everything reads neither list nor matcher.
    const TStringList none;
    Verdict verdict(all ? none : whitelist, all ? none : blacklist, matcher);
    return SweepFirefoxCookies(searchRoot, verdict, all, previewOnly);
}

TStringList SweepFirefoxCookies(const std::string& searchRoot, Verdict& verdict, bool all,
                                bool previewOnly) {
    TStringList files;
    if (!searchRoot.empty()) {
        FindFilesByName(searchRoot, "cookies.txt", files);
    }

    TStringList result;
    std::string siteKey;
    for (const std::string& file : files) {
        TStringList taken;
        try {
            const std::string content = ReadFileBytes(file);
            std::string kept;
            if (!previewOnly) {
                kept.reserve(content.size() + content.size() / 16);
            }
            ForEachLine(content, [&](std::string_view line) {
                if (IsCookieLine(line)) {
                    const CookieFields fields = SplitCookieLine(line);
                    siteKey.assign(fields.domain);
                    if (fields.flag == "TRUE") {
                        siteKey.append(fields.path);
                    }
                    if (all || verdict.IsCookieToDelete(siteKey)) {
                        taken.push_back(MakeCookieRecord(siteKey, fields.name, fields.value));
                        return;
                    }
                }
                if (!previewOnly) {
                    kept.append(line).append("\r\n");
                }
            });
            if (!previewOnly) {
                // While the browser holds the profile, its cookies.txt is left alone.
                const std::string folder = FolderOf(file);
                const std::string target =
                    EntryExists(folder + "parent.lock") ? folder + "mrv-cookies-changed" : file;
                WriteFileAtomically(target, kept);
            }
            AppendAll(result, std::move(taken));
        } catch (const std::exception&) {
            // The file stays as it was. A deleting sweep reports only what it removed; a
            // preview still lists what it saw before the failure.
            if (previewOnly) {
                AppendAll(result, std::move(taken));
            }
        }
    }
    return result;
}

}  // namespace tarvik
