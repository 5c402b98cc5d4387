#include "FirefoxSweep.h"

#include <exception>
#include <filesystem>
#include <iterator>

#include "AtomicFile.h"
#include "CookieCleaning.h"
#include "FileSearch.h"
#include "ListFiles.h"
#include "SpecialFolders.h"

namespace tarvik {

namespace {

// Comment lines, blank lines and lines without a tab are kept as they are and never judged.
bool IsCookieLine(const std::string& line) {
    const auto tab = line.find('\t');
    return tab != std::string::npos && tab > 0 && line[0] != '#';
}

const std::string& FieldAt(const TStringDynArray& fields, std::size_t index) {
    static const std::string empty;
    return index < fields.size() ? fields[index] : empty;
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
    to.insert(to.end(), std::make_move_iterator(from.begin()),
              std::make_move_iterator(from.end()));
}

}  // namespace

TStringList SweepFirefoxCookies(const std::string& searchRoot, const TStringList& whitelist,
                                const TStringList& blacklist, PatternMatcher& matcher, bool all,
                                bool previewOnly) {
    TStringList files;
    if (!searchRoot.empty()) {
        FindFilesByName(searchRoot, "cookies.txt", files);
    }

    TStringList result;
    for (const std::string& file : files) {
        TStringList taken;
        try {
            TStringList kept;
            for (std::string& line : SplitLines(ReadFileBytes(file))) {
                if (!IsCookieLine(line)) {
                    kept.push_back(std::move(line));
                    continue;
                }
                // Fields a short line lacks count as empty.
                const TStringDynArray fields = Explode("\t", line, 0);
                std::string siteKey = FieldAt(fields, 0);
                if (FieldAt(fields, 1) == "TRUE") {
                    siteKey += FieldAt(fields, 2);
                }
                if (all || IsCookieToDelete(siteKey, whitelist, blacklist, matcher)) {
                    taken.push_back(MakeCookieRecord(siteKey, FieldAt(fields, 5), FieldAt(fields, 6)));
                } else {
                    kept.push_back(std::move(line));
                }
            }
            if (!previewOnly) {
                // While the browser holds the profile, its cookies.txt is left alone.
                const std::string folder = FolderOf(file);
                const std::string target =
                    EntryExists(folder + "parent.lock") ? folder + "mrv-cookies-changed" : file;
                WriteFileAtomically(target, JoinLinesCrLf(kept));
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
