#include "FirefoxSweep.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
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

// Word-at-a-time byte search: the high bit of each byte of `word` that equals `byte` (and no
// other bit). The mask is read lowest byte first.
static_assert(std::endian::native == std::endian::little);
std::uint64_t BytesEqual(std::uint64_t word, unsigned char byte) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t v = word ^ (0x0101010101010101ULL * byte);
    return ~(((v & kLow7) + kLow7) | v | kLow7);
}

// The first `count` fields of `line` into `fields`; the last one wanted runs to the next tab
// or the end. Lines are split by the million, eight bytes at a time.
void SplitFields(std::string_view line, std::string_view* fields, std::size_t count) {
    std::size_t index = 0;
    std::size_t start = 0;
    for (std::size_t at = 0; at < line.size() && index < count; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, line.data() + at, std::min<std::size_t>(8, line.size() - at));
        for (std::uint64_t tabs = BytesEqual(word, '\t'); tabs != 0 && index < count;
             tabs &= tabs - 1) {
            const std::size_t tab = at + static_cast<std::size_t>(std::countr_zero(tabs)) / 8;
            fields[index++] = line.substr(start, tab - start);
            start = tab + 1;
        }
    }
    if (index < count) {
        fields[index] = line.substr(start);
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

// One cookie file swept: what it took, as lines of `content`, and whether to report them.
struct FileSweep {
    std::string content;
    std::vector<std::string_view> takenLines;
    bool deliver = false;
};

// Scratch that one thread keeps from file to file.
struct SweepScratch {
    std::string kept;
    std::array<PendingLine, kLookahead> lookahead;
};

void SweepFile(const std::string& file, Verdict& verdict, bool all, bool previewOnly,
               SweepScratch& scratch, FileSweep& result) {
    // The content buffer is overwritten, not cleared: what it held needs no zeroing again.
    result.takenLines.clear();
    result.deliver = previewOnly;  // a preview lists what it saw, even before a failure
    std::string& kept = scratch.kept;
    auto& lookahead = scratch.lookahead;
    try {
        ReadFileBytes(file, result.content);
        if (!previewOnly) {
            kept.clear();
            kept.reserve(result.content.size() + result.content.size() / 16);
        }
        const auto settle = [&](const PendingLine& pending) {
            if (pending.cookie &&
                (all || verdict.IsCookieToDelete(pending.siteKey, pending.hash))) {
                result.takenLines.push_back(pending.line);
            } else if (!previewOnly) {
                kept.append(pending.line).append("\r\n");
            }
        };
        // Lines are answered kLookahead lines after they are read, so that the verdict's
        // memory for their keys is fetched meanwhile; answers still come in line order.
        std::size_t read = 0;
        ForEachLine(result.content, [&](std::string_view line) {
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
            result.deliver = true;
        }
    } catch (const std::exception&) {
        // The file stays as it was. A deleting sweep reports only what it removed.
    }
}

// The records of one swept file, one after another, each ending at its entry of `ends`.
struct FileRecords {
    std::string text;
    std::vector<std::size_t> ends;
};

// Builds the records that a swept file reports (none when it reports nothing).
void MakeRecords(const FileSweep& swept, std::string& siteKey, std::string& record,
                 FileRecords& records) {
    records.text.clear();
    records.ends.clear();
    if (!swept.deliver) {
        return;
    }
    // A record is never longer than its line: one allocation, made before any copy.
    std::size_t bytes = 0;
    for (const std::string_view line : swept.takenLines) {
        bytes += line.size();
    }
    if (bytes > records.text.capacity()) {
        // With some room, so that the buffer, which goes round, fits the next file too.
        records.text.clear();
        records.text.reserve(bytes + bytes / 8);
    }
    records.ends.reserve(swept.takenLines.size() + swept.takenLines.size() / 8);
    for (const std::string_view line : swept.takenLines) {
        const CookieFields fields = SplitCookieLine(line);
        AssignSiteKey(siteKey, fields);
        AppendCookieRecord(record, siteKey, fields.name, fields.value);
        records.text.append(record);
        records.ends.push_back(records.text.size());
    }
}

// Hands records to the sink; returns their number.
std::size_t Deliver(const FileRecords& records, const RecordSink& sink) {
    const std::string_view text = records.text;
    std::size_t begin = 0;
    for (const std::size_t end : records.ends) {
        sink(text.substr(begin, end - begin));
        begin = end;
    }
    return records.ends.size();
}

bool WorthASecondThread(const TStringList& files, std::uintmax_t enoughBytes) {
    std::uintmax_t bytes = 0;
    for (const std::string& file : files) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        bytes += error ? 0 : size;
    }
    return files.size() > 1 && bytes >= enoughBytes;
}

// The files of one sweep shared by two threads: each takes the next file not yet taken. Records
// reach the sink in the order of the files: a thread that finishes a file ahead of its turn
// leaves the records behind and goes on, and whichever thread completes the turn delivers them.
class SharedFiles {
public:
    SharedFiles(const TStringList& files, const RecordSink& sink)
        : files_(files), sink_(sink), finished_(files.size()) {}

    // Sweeps files until none is left or the other thread failed; rethrows nothing.
    void Work(Verdict& verdict, bool all, bool previewOnly) {
        SweepScratch scratch;
        FileSweep swept;
        std::string siteKey;
        std::string record;
        FileRecords records;
        try {
            for (;;) {
                const std::size_t index = next_.fetch_add(1);
                if (index >= files_.size()) {
                    break;
                }
                SweepFile(files_[index], verdict, all, previewOnly, scratch, swept);
                MakeRecords(swept, siteKey, record, records);
                const std::lock_guard lock(mutex_);
                if (failure_) {
                    break;
                }
                finished_[index] = std::move(records);
                try {
                    for (; reported_ < finished_.size() && finished_[reported_]; ++reported_) {
                        count_ += Deliver(*finished_[reported_], sink_);
                        spare_.push_back(std::move(*finished_[reported_]));
                        finished_[reported_].reset();
                    }
                } catch (...) {
                    // Still under the lock: the other thread must not deliver another record.
                    failure_ = std::current_exception();
                    break;
                }
                // Buffers go round rather than back to the system: a file's records take
                // megabytes, and freeing such blocks costs both threads a pause.
                records = {};
                if (!spare_.empty()) {
                    records = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
        } catch (...) {
            Fail(std::current_exception());
        }
    }

    void Fail(std::exception_ptr error) {
        const std::lock_guard lock(mutex_);
        if (!failure_) {
            failure_ = error;
        }
    }

    // The number of records, or the first failure of either thread.
    std::size_t Result() const {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        return count_;
    }

private:
    const TStringList& files_;
    const RecordSink& sink_;
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    // Under mutex_: records of files done but not yet delivered, by file; buffers for records
    // to be made; files delivered so far; their records; the first failure.
    std::vector<std::optional<FileRecords>> finished_;
    std::vector<FileRecords> spare_;
    std::size_t reported_ = 0;
    std::size_t count_ = 0;
    std::exception_ptr failure_;
};

}  // namespace

TStringList SweepFirefoxCookies(const std::string& searchRoot, const TStringList& whitelist,
                                const TStringList& blacklist, PatternMatcher& matcher, bool all,
                                bool previewOnly) {
    // Taking everything reads neither list nor matcher.
    const TStringList none;
    Verdict verdict(all ? none : whitelist, all ? none : blacklist, matcher);
    TStringList result;
    SweepFirefoxCookies(searchRoot, verdict, nullptr, all, previewOnly,
                        [&result](std::string_view record) { result.emplace_back(record); });
    return result;
}

std::size_t SweepFirefoxCookies(const std::string& searchRoot, Verdict& verdict,
                                const VerdictFactory& anotherVerdict, bool all, bool previewOnly,
                                const RecordSink& sink, std::uintmax_t twoThreadsFrom) {
    TStringList files;
    if (!searchRoot.empty()) {
        FindFilesByName(searchRoot, "cookies.txt", files);
    }

    if (anotherVerdict && std::thread::hardware_concurrency() > 1 &&
        WorthASecondThread(files, twoThreadsFrom)) {
        SharedFiles shared(files, sink);
        // Made here, while the first verdict is not in use: the threads share nothing but the
        // files.
        const std::shared_ptr<Verdict> own = anotherVerdict();
        std::thread helper([&] { shared.Work(*own, all, previewOnly); });
        shared.Work(verdict, all, previewOnly);
        helper.join();
        return shared.Result();
    }

    std::size_t count = 0;
    SweepScratch scratch;
    FileSweep swept;
    std::string siteKey;
    std::string record;
    FileRecords records;
    for (const std::string& file : files) {
        SweepFile(file, verdict, all, previewOnly, scratch, swept);
        MakeRecords(swept, siteKey, record, records);
        count += Deliver(records, sink);
    }
    return count;
}

}  // namespace tarvik
