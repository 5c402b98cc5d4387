#include "FirefoxSweep.h"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Where a field of a line starts, and where it ends.
struct FieldPlace {
    std::size_t begin;
    std::size_t end;
};

// The places of the first `kCount` fields of `line`; the last one wanted runs to the next tab
// or the end, and those a short line lacks are empty at its end. Lines are split by the
// million: sixteen bytes at a time where the processor compares them at once, then eight. The
// places are set as they are found, not cleared ahead: clearing them showed in every line's time.
template <std::size_t kCount>
std::array<FieldPlace, kCount> SplitFields(std::string_view line) {
    std::array<FieldPlace, kCount> places;
    std::size_t index = 0;
    std::size_t start = 0;
    // Closes the fields at the tabs of `mask` (a bit per byte from `at` on); false once done.
    const auto closeAt = [&](std::size_t at, auto mask, unsigned bitsPerByte) {
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t tab =
                at + static_cast<std::size_t>(std::countr_zero(mask)) / bitsPerByte;
            places[index++] = {start, tab};
            start = tab + 1;
            if (index == kCount) {
                return false;
            }
        }
        return true;
    };
    std::size_t at = 0;
#if defined(__SSE2__)
    constexpr std::size_t kBlock = 16;
    const auto tabsAt = [&](std::size_t from) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + from));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))));
    };
    for (; at + kBlock <= line.size(); at += kBlock) {
        if (!closeAt(at, tabsAt(at), 1)) {
            return places;
        }
    }
    if (at < line.size() && line.size() >= kBlock) {
        // The rest as the last sixteen bytes, less those already seen: the end of most lines.
        const std::size_t from = line.size() - kBlock;
        if (!closeAt(at, tabsAt(from) >> (at - from), 1)) {
            return places;
        }
        at = line.size();
    }
#endif
    for (; at < line.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, line.data() + at, std::min<std::size_t>(8, line.size() - at));
        if (!closeAt(at, BytesEqual(word, '\t'), 8)) {
            return places;
        }
    }
    places[index++] = {start, line.size()};
    for (; index < kCount; ++index) {
        places[index] = {line.size(), line.size()};
    }
    return places;
}

std::string_view FieldAt(std::string_view line, FieldPlace place) {
    return std::string_view(line.data() + place.begin, place.end - place.begin);
}

// Whether a line split into `places` is a cookie line. Comment lines, blank lines and lines
// without a tab are kept as they are and never judged.
template <std::size_t kCount>
bool IsCookieLine(std::string_view line, const std::array<FieldPlace, kCount>& places) {
    const std::size_t domainEnd = places[0].end;
    return domainEnd < line.size() && domainEnd > 0 && line[0] != '#';
}

CookieFields SplitCookieLine(std::string_view line) {
    const auto places = SplitFields<7>(line);
    return {FieldAt(line, places[0]), FieldAt(line, places[1]), FieldAt(line, places[2]),
            FieldAt(line, places[5]), FieldAt(line, places[6])};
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

// What follows the domain in the site key of a cookie line: its path when the flag says so.
std::string_view SitePath(std::string_view flag, std::string_view path) {
    // Compared as four bytes at once; this is asked for every cookie line.
    const bool withPath = flag.size() == 4 && std::memcmp(flag.data(), "TRUE", 4) == 0;
    return withPath ? path : std::string_view();
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of(PathSeparator());
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool EntryExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Room for `size` with an eighth to spare: files of a profile folder differ in size by a little,
// and room made anew for each larger one is touched anew, at a page fault every 4 KiB.
constexpr std::size_t WithSpare(std::size_t size) {
    return size + size / 8;
}

template <typename T>
void ReserveWithSpare(std::vector<T>& records, std::size_t count) {
    if (count > records.capacity()) {
        records.reserve(WithSpare(count));
    }
}

// Text written in place into room that is not zeroed first: room for a file's keys is made for
// every file, and zeroing it took a tenth of the time of finding the keys.
class KeyText {
public:
    // Room for `size` bytes; what it held is not kept.
    char* Room(std::size_t size) {
        if (size > capacity_) {
            capacity_ = WithSpare(size);
            bytes_ = std::make_unique_for_overwrite<char[]>(capacity_);
        }
        size_ = 0;
        return bytes_.get();
    }
    // The first `size` bytes of the room are the text.
    void SetSize(std::size_t size) { size_ = size; }
    operator std::string_view() const { return {bytes_.get(), size_}; }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// One cookie file on its way through the sweep: read and split into lines, its site keys
// answered by the verdict, then settled (written back or reported).
struct FileLines {
    // Lines and keys lie side by side in order, so each record keeps only its size, and a walk
    // in order finds where it starts: a file's records are touched memory too.
    struct Line {
        std::size_t size;
        // Where the fields after the path start in a cookie line whose site key is made, else
        // 0: those before need not be found again once the line is taken.
        std::uint32_t rest = 0;
        std::uint8_t breakBefore;  // the bytes of the line break before it: 0, 1 or 2
        bool cookie;
    };
    struct Key {
        std::uint64_t hash;
        std::size_t end;  // in keys; a key starts where the one before ends
        // The candidates the reading thread found for a key it met first here, in candidates;
        // kNotFound when it did not look.
        std::uint32_t candidatesBegin = 0;
        std::uint32_t candidatesEnd = kNotFound;
    };
    static constexpr std::uint32_t kNotFound = UINT32_MAX;
    std::string content;
    bool readable = false;
    std::vector<Line> lines;
    std::size_t cookieLines = 0;
    KeyText keys;            // the site keys of the cookie lines, side by side
    std::vector<Key> keyOf;  // by cookie line
    std::vector<std::uint32_t> candidates;
    std::vector<bool> answers;  // by cookie line; fewer when the verdict failed at the next

    std::string_view KeyAt(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : keyOf[i - 1].end;
        return std::string_view(keys).substr(begin, keyOf[i].end - begin);
    }
    // Calls `visit` with each line and its text, in order, until it returns false.
    template <typename Visit>
    void VisitLines(Visit&& visit) const {
        const char* at = content.data();
        for (const Line& line : lines) {
            at += line.breakBefore;
            if (!visit(line, std::string_view(at, line.size))) {
                return;
            }
            at += line.size;
        }
    }
};

// The keys the reading thread has met, by two bits of their hash each: a key with a bit not set
// was not met before, so the verdict has not judged it yet. Others may not have been met
// either; they are judged as usual.
class MetKeys {
public:
    MetKeys() : bits_(kWords, 0) {}
    // Marks the key met; true when it surely was not before.
    bool Meet(std::uint64_t hash) {
        const std::uint64_t first = hash >> (64 - kBits);
        const std::uint64_t second = (hash >> (64 - 2 * kBits)) & (kWords * 64 - 1);
        std::uint64_t& a = bits_[first / 64];
        std::uint64_t& b = bits_[second / 64];
        const std::uint64_t aBit = std::uint64_t{1} << (first % 64);
        const std::uint64_t bBit = std::uint64_t{1} << (second % 64);
        const bool met = (a & aBit) != 0 && (b & bBit) != 0;
        a |= aBit;
        b |= bBit;
        return !met;
    }

private:
    // 1 MiB: a few hundred thousand keys leave almost every new one told apart.
    static constexpr unsigned kBits = 23;
    static constexpr std::size_t kWords = (std::size_t{1} << kBits) / 64;
    std::vector<std::uint64_t> bits_;
};

void ReadLines(const std::string& file, bool all, FileLines& read) {
    read.lines.clear();
    read.keys.SetSize(0);
    read.keyOf.clear();
    read.candidates.clear();
    read.answers.clear();
    read.cookieLines = 0;
    read.readable = false;
    try {
        // The content buffer is overwritten, not cleared: what it held needs no zeroing again.
        ReadFileBytes(file, read.content);
    } catch (const std::exception&) {
        return;  // the file stays as it was
    }
    read.readable = true;
    // Room for the lines and keys of about this much content, made before they fill in: a
    // vector that grows copies itself and touches new memory again. Room not used is never
    // touched. A cookie line takes some sixty bytes, and a key is never longer than its line.
    const std::size_t bytes = read.content.size();
    ReserveWithSpare(read.lines, bytes / 32);
    const char* lastEnd = read.content.data();
    const auto breakBefore = [&lastEnd](std::string_view line) {
        const auto gap = static_cast<std::uint8_t>(line.data() - lastEnd);
        lastEnd = line.data() + line.size();
        return gap;
    };
    if (all) {
        ForEachLine(read.content, [&](std::string_view line) {
            const bool cookie = IsCookieLine(line, SplitFields<1>(line));
            read.lines.push_back({line.size(), 0, breakBefore(line), cookie});
            read.cookieLines += cookie ? 1 : 0;
        });
        return;
    }
    ReserveWithSpare(read.keyOf, bytes / 32);
    // The keys are written in place: a string append for each part costs more than the copy.
    char* const keys = read.keys.Room(bytes);
    std::size_t end = 0;
    ForEachLine(read.content, [&](std::string_view line) {
        const auto places = SplitFields<3>(line);
        const bool cookie = IsCookieLine(line, places);
        const std::size_t rest = std::min(places[2].end + 1, line.size());
        read.lines.push_back({line.size(),
                              rest <= UINT32_MAX ? static_cast<std::uint32_t>(rest) : 0,
                              breakBefore(line), cookie});
        if (cookie) {
            const std::size_t begin = end;
            const std::string_view domain = FieldAt(line, places[0]);
            const std::string_view path =
                SitePath(FieldAt(line, places[1]), FieldAt(line, places[2]));
            std::memcpy(keys + end, domain.data(), domain.size());
            end += domain.size();
            if (!path.empty()) {
                std::memcpy(keys + end, path.data(), path.size());
                end += path.size();
            }
            read.keyOf.push_back(
                {Verdict::KeyHash(std::string_view(keys + begin, end - begin)), end});
        }
    });
    read.keys.SetSize(end);
    read.cookieLines = read.keyOf.size();
}

// Taking everything needs no verdict.
void TakeEveryCookie(FileLines& file) {
    for (const FileLines::Line& line : file.lines) {
        if (line.cookie) {
            file.answers.push_back(true);
        }
    }
}

// Answers the cookie lines of a file in order, up to the first that the verdict fails on;
// `learnt` is called once the verdict has learnt its leads.
template <typename Learnt>
void AnswerLines(Verdict& verdict, FileLines& file, Learnt&& learnt) {
    bool toldLearnt = verdict.Learned();
    if (toldLearnt) {
        learnt();
    }
    // The verdict's memory for a key is fetched some keys ahead of asking.
    constexpr std::size_t kSlotAhead = 16;
    constexpr std::size_t kTextAhead = 8;
    const auto& keyOf = file.keyOf;
    file.answers.reserve(keyOf.size());
    for (std::size_t i = 0; i < keyOf.size(); ++i) {
        if (i + kSlotAhead < keyOf.size()) {
            verdict.PrefetchSlot(keyOf[i + kSlotAhead].hash);
        }
        if (i + kTextAhead < keyOf.size()) {
            verdict.PrefetchText(keyOf[i + kTextAhead].hash);
        }
        const FileLines::Key& key = keyOf[i];
        const std::string_view text = file.KeyAt(i);
        try {
            file.answers.push_back(
                key.candidatesEnd == FileLines::kNotFound
                    ? verdict.IsCookieToDelete(text, key.hash)
                    : verdict.IsCookieToDelete(
                          text, key.hash,
                          std::span(file.candidates)
                              .subspan(key.candidatesBegin,
                                       key.candidatesEnd - key.candidatesBegin)));
        } catch (const std::exception&) {
            return;  // the file stays as it was
        }
        if (!toldLearnt && verdict.Learned()) {
            toldLearnt = true;
            learnt();
        }
    }
}

// Finds, on the reading thread, the candidates of the keys it meets for the first time, while
// the verdict's thread is busy, so that the latter only searches them; marks all keys met.
template <typename Busy>
void FindNewCandidates(const Verdict* verdict, FileLines& file, MetKeys& met,
                       VerdictScratch& scratch, Busy&& busy) {
    constexpr std::size_t kAsk = 256;  // keys between looks at whether the verdict still works
    // Entries that must always be searched are every key's candidates: lists of many such
    // entries are not worth the memory.
    constexpr std::size_t kMostCandidates = std::size_t{1} << 22;
    std::size_t untilAsked = 0;
    for (std::size_t i = 0; i < file.keyOf.size(); ++i) {
        FileLines::Key& key = file.keyOf[i];
        if (!met.Meet(key.hash) || verdict == nullptr) {
            continue;
        }
        if (untilAsked == 0) {
            if (!busy() || file.candidates.size() >= kMostCandidates) {
                verdict = nullptr;  // it would wait for this file: hand it over as it is
                continue;
            }
            untilAsked = kAsk;
        }
        --untilAsked;
        key.candidatesBegin = static_cast<std::uint32_t>(file.candidates.size());
        verdict->FindCandidates(file.KeyAt(i), scratch, file.candidates);
        key.candidatesEnd = static_cast<std::uint32_t>(file.candidates.size());
    }
}

// Scratch that the settling side keeps from file to file.
struct SettleScratch {
    struct Taken {
        std::string_view text;
        std::uint32_t rest;  // as in FileLines::Line
        std::size_t key;     // its number among the cookie lines
    };
    std::vector<Taken> takenLines;
    std::string kept;
    std::string record;
};

// Hands the records of the taken lines to the sink; returns their number.
std::size_t Deliver(const FileLines& lines, SettleScratch& scratch, const RecordSink& sink) {
    for (const SettleScratch::Taken& taken : scratch.takenLines) {
        if (taken.rest != 0 && taken.key < lines.keyOf.size()) {
            // The site key is made already, and its fields need not be found again.
            const std::string_view rest = taken.text.substr(taken.rest);
            const auto places = SplitFields<4>(rest);
            AppendCookieRecord(scratch.record, lines.KeyAt(taken.key), {}, FieldAt(rest, places[2]),
                               FieldAt(rest, places[3]));
        } else {
            const CookieFields fields = SplitCookieLine(taken.text);
            AppendCookieRecord(scratch.record, fields.domain, SitePath(fields.flag, fields.path),
                               fields.name, fields.value);
        }
        sink(scratch.record);
    }
    return scratch.takenLines.size();
}

// Collects the taken lines of a file up to the first the verdict did not answer; with
// `write`, hands it the other lines, each ended by CR LF, a buffer at a time.
void SplitAnswered(const FileLines& lines, SettleScratch& scratch, const ContentSink* write) {
    // Kept lines go out in pieces of about this size: the new file is never whole in memory.
    constexpr std::size_t kPiece = std::size_t{64} << 10;
    scratch.takenLines.clear();
    ReserveWithSpare(scratch.takenLines, lines.answers.size());
    std::string& kept = scratch.kept;
    kept.clear();
    std::size_t cookie = 0;
    lines.VisitLines([&](const FileLines::Line& line, std::string_view text) {
        if (line.cookie) {
            if (cookie == lines.answers.size()) {
                return false;  // the verdict failed here
            }
            if (lines.answers[cookie++]) {
                scratch.takenLines.push_back({text, line.rest, cookie - 1});
                return true;
            }
        }
        if (write != nullptr) {
            kept.append(text).append("\r\n");
            if (kept.size() >= kPiece) {
                (*write)(kept);
                kept.clear();
            }
        }
        return true;
    });
    if (write != nullptr && !kept.empty()) {
        (*write)(kept);
    }
}

// Takes the answered lines out of a file: writes the rest back, or for a preview only
// reports them. Returns the number of records handed to the sink.
std::size_t SettleFile(const std::string& file, const FileLines& lines, bool previewOnly,
                       SettleScratch& scratch, const RecordSink& sink) {
    if (!lines.readable) {
        return 0;
    }
    // A preview lists what it saw, even before a failure; a deleting sweep leaves a file the
    // verdict failed on as it was, and reports only what it removed.
    if (previewOnly) {
        SplitAnswered(lines, scratch, nullptr);
        return Deliver(lines, scratch, sink);
    }
    if (lines.answers.size() < lines.cookieLines) {
        return 0;
    }
    try {
        // While the browser holds the profile, its cookies.txt is left alone.
        const std::string folder = FolderOf(file);
        const std::string target =
            EntryExists(folder + "parent.lock") ? folder + "mrv-cookies-changed" : file;
        WriteFileAtomically(
            target, [&](const ContentSink& write) { SplitAnswered(lines, scratch, &write); });
    } catch (const std::exception&) {
        return 0;  // the file stays as it was
    }
    return Deliver(lines, scratch, sink);
}

// Cookie lines take some sixty bytes, and a site key has a few cookies: room for a key every
// 256 bytes of cookie files spares the verdict's table most of its growing, at a few bytes a
// key where the guess is high.
constexpr std::uintmax_t kBytesPerKey = 256;

std::uintmax_t BytesOf(const TStringList& files) {
    std::uintmax_t bytes = 0;
    for (const std::string& file : files) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        bytes += error ? 0 : size;
    }
    return bytes;
}

// The verdict on a thread of its own: answers the lines of one file while the caller reads
// the next ones and settles those before. Files are answered in the order given.
class AnsweringThread {
public:
    AnsweringThread(const VerdictSource& verdict, std::size_t expectedKeys)
        : thread_([this, &verdict, expectedKeys] { Run(verdict, expectedKeys); }) {}
    ~AnsweringThread() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    AnsweringThread(const AnsweringThread&) = delete;
    AnsweringThread& operator=(const AnsweringThread&) = delete;

    void Submit(FileLines& file) {
        {
            const std::lock_guard lock(mutex_);
            pending_.push_back(&file);
        }
        changed_.notify_all();
    }

    // The verdict once it has learnt its leads, so that the caller may find candidates for it,
    // while its thread still answers the first `count` files; null when that has ended (the
    // thread would wait for the caller then), failed, or (unless `wait`) not learnt yet.
    const Verdict* Learnt(std::size_t count, bool wait) {
        std::unique_lock lock(mutex_);
        if (wait) {
            changed_.wait(lock,
                          [&] { return learnt_ != nullptr || answered_ >= count || failure_; });
        }
        return answered_ < count && !failure_ ? learnt_ : nullptr;
    }
    // Whether the verdict's thread still answers the first `count` files.
    bool Busy(std::size_t count) {
        const std::lock_guard lock(mutex_);
        return answered_ < count && !failure_;
    }

    // Waits until the first `count` files submitted are answered.
    void WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return answered_ >= count || failure_; });
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

private:
    void Run(const VerdictSource& source, std::size_t expectedKeys) {
        try {
            // Files are read meanwhile, while the verdict may still be in the making.
            Verdict& verdict = source();
            verdict.ExpectKeys(expectedKeys);
            for (;;) {
                FileLines* file = nullptr;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] { return stop_ || !pending_.empty(); });
                    if (stop_) {
                        return;
                    }
                    file = pending_.front();
                    pending_.pop_front();
                }
                AnswerLines(verdict, *file, [this, &verdict] { TellLearnt(verdict); });
                {
                    const std::lock_guard lock(mutex_);
                    ++answered_;
                }
                changed_.notify_all();
            }
        } catch (...) {
            const std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            changed_.notify_all();
        }
    }

    void TellLearnt(const Verdict& verdict) {
        {
            const std::lock_guard lock(mutex_);
            learnt_ = &verdict;
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FileLines*> pending_;  // under mutex_, as the rest
    std::size_t answered_ = 0;
    const Verdict* learnt_ = nullptr;
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread thread_;  // last: it starts once all else is set up
};

}  // namespace

TStringList SweepFirefoxCookies(const std::string& searchRoot, const TStringList& whitelist,
                                const TStringList& blacklist, PatternMatcher& matcher, bool all,
                                bool previewOnly) {
    // Taking everything reads neither list nor matcher.
    const TStringList none;
    Verdict verdict(all ? none : whitelist, all ? none : blacklist, matcher);
    TStringList result;
    SweepFirefoxCookies(
        searchRoot, [&verdict]() -> Verdict& { return verdict; }, all, previewOnly,
        [&result](std::string_view record) { result.emplace_back(record); });
    return result;
}

std::size_t SweepFirefoxCookies(const std::string& searchRoot, const VerdictSource& verdict,
                                bool all, bool previewOnly, const RecordSink& sink,
                                std::uintmax_t twoThreadsFrom) {
    TStringList files;
    if (!searchRoot.empty()) {
        FindFilesByName(searchRoot, "cookies.txt", files);
    }
    // Files held at once: the one being answered and the next, read meanwhile. A third one
    // was measured to gain nothing and to hold another file's worth of memory.
    constexpr std::size_t kInFlight = 2;
    std::array<FileLines, kInFlight> inFlight;
    // While the verdict's thread is busy, this one finds candidates for keys it meets first.
    std::optional<MetKeys> met;
    VerdictScratch callerScratch;
    // Reading and settling files overlaps with answering the next on a second thread. Made
    // after the files in flight, so that on a failure it stops before they go.
    std::optional<AnsweringThread> answering;
    if (!all && std::thread::hardware_concurrency() > 1 && files.size() > 1) {
        const std::uintmax_t bytes = BytesOf(files);
        if (bytes >= twoThreadsFrom) {
            met.emplace();
            answering.emplace(verdict, static_cast<std::size_t>(bytes / kBytesPerKey));
        }
    }
    // On one thread each file is settled as soon as it is answered.
    const std::size_t lag = answering ? kInFlight - 1 : 0;
    SettleScratch scratch;
    std::size_t count = 0;
    for (std::size_t k = 0; k < files.size() + lag; ++k) {
        if (k < files.size()) {
            FileLines& next = inFlight[k % kInFlight];
            ReadLines(files[k], all, next);
            if (answering) {
                // The verdict learns its leads early in the first file, which takes it long:
                // the second waits for that, to be helped. Keys are only marked met before.
                const Verdict* helped = k > 0 ? answering->Learnt(k, k == 1) : nullptr;
                FindNewCandidates(helped, next, *met, callerScratch,
                                  [&answering, k] { return answering->Busy(k); });
                answering->Submit(next);
            } else if (all) {
                TakeEveryCookie(next);
            } else if (next.readable) {
                AnswerLines(verdict(), next, [] {});
            }
        }
        if (k >= lag) {
            const std::size_t settled = k - lag;
            if (answering) {
                answering->WaitFor(settled + 1);
            }
            count += SettleFile(files[settled], inFlight[settled % kInFlight], previewOnly, scratch,
                                sink);
        }
    }
    return count;
}

}  // namespace tarvik
