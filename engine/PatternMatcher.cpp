#include "PatternMatcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "DialectTranslator.h"

namespace tarvik {

namespace {

// Bounds on one search, so that a pattern that backtracks without end fails instead of hanging
// the sweep. Site keys are short; honest patterns stay far below these.
constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::uint32_t kDepthLimit = 1'000'000;
// Machine code costs more to make than a few searches by the interpreter, and most patterns
// of a long list are searched only a few times in a sweep: the first searches of a pattern go
// to the interpreter under bounds far below the engine's own. A search that needs more is made
// again with machine code, so answers and errors are those of the full-bounded engine.
constexpr std::uint8_t kInterpretedSearches = 8;
constexpr std::uint32_t kInterpretedMatchLimit = 100'000;
constexpr std::uint32_t kInterpretedDepthLimit = 1'000;
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 1024 * 1024;
// Translated anchors and word boundaries add a few levels of brackets of their own.
constexpr std::uint32_t kParensNestLimit = 1000;

struct Pcre2Free {
    void operator()(pcre2_code* p) const { pcre2_code_free(p); }
    void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
    void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
    void operator()(pcre2_compile_context* p) const { pcre2_compile_context_free(p); }
    void operator()(pcre2_general_context* p) const { pcre2_general_context_free(p); }
    void operator()(pcre2_jit_stack* p) const { pcre2_jit_stack_free(p); }
};

template <typename T>
using Pcre2Ptr = std::unique_ptr<T, Pcre2Free>;

template <typename T>
Pcre2Ptr<T> Owned(T* p) {
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return Pcre2Ptr<T>(p);
}

std::string Pcre2Message(int code) {
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (length <= 0) {
        return "Error " + std::to_string(code);
    }
    std::string message(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    if (message[0] >= 'a' && message[0] <= 'z') {
        message[0] = static_cast<char>(message[0] - 'a' + 'A');
    }
    return message;
}

std::string MatchErrorMessage(int code) {
    switch (code) {
        case PCRE2_ERROR_MATCHLIMIT:
            return "Pattern too complex: match limit exceeded";
        case PCRE2_ERROR_DEPTHLIMIT:
            return "Pattern too complex: depth limit exceeded";
        case PCRE2_ERROR_HEAPLIMIT:
            return "Pattern too complex: heap limit exceeded";
        case PCRE2_ERROR_JIT_STACKLIMIT:
            return "Pattern too complex: stack limit exceeded";
        default:
            return "Pattern search failed: " + Pcre2Message(code);
    }
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

// Whether `text`, lowered, holds `lowered`.
bool ContainsLowered(std::string_view text, std::string_view lowered) {
    if (lowered.empty()) {
        return true;
    }
    const auto equal = [](char a, char b) { return AsciiLower(a) == b; };
    return std::search(text.begin(), text.end(), lowered.begin(), lowered.end(), equal) !=
           text.end();
}

const std::vector<std::vector<std::string>> kNoClauses;

// Memory for compiled patterns, handed out from large blocks: tens of thousands of small
// allocations of their own grow the heap a page at a time, at a system call a page. For one
// thread at a time. Memory given back is used again only when it was the last handed out, as
// that of a pattern that failed to compile; the rest goes with the arena. So only what
// pcre2_compile asks for comes from the blocks: the JIT compiler, which takes and gives back
// much, is served by malloc.
class CodeArena {
public:
    CodeArena() = default;
    CodeArena(const CodeArena&) = delete;
    CodeArena& operator=(const CodeArena&) = delete;

    // Whether the blocks serve, for the time of one pcre2_compile.
    void Open(bool open) { open_ = open; }

    static void* Allocate(PCRE2_SIZE size, void* arena) {
        return static_cast<CodeArena*>(arena)->Take(size);
    }
    static void Free(void* block, void* arena) { static_cast<CodeArena*>(arena)->Give(block); }

private:
    // In front of each piece: its length, header included, and whether it has a malloc of its
    // own. Its size keeps the pieces aligned as malloc's are.
    struct alignas(16) Header {
        std::size_t length;
        bool own;
    };
    static constexpr std::size_t kBlock = 256 * 1024;
    static constexpr std::size_t kLargest = 4 * 1024;  // larger pieces are malloc'd one by one

    void* Take(std::size_t size) {
        const std::size_t length =
            sizeof(Header) + (size + sizeof(Header) - 1) / sizeof(Header) * sizeof(Header);
        if (size > kLargest || !open_) {
            void* raw = std::malloc(length);
            return raw == nullptr ? nullptr : new (raw) Header{length, true} + 1;
        }
        if (length > room_) {
            // Called from PCRE2, which takes a null pointer for a failure, not an exception.
            try {
                blocks_.push_back(
                    std::make_unique_for_overwrite<Header[]>(kBlock / sizeof(Header)));
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
            end_ = reinterpret_cast<char*>(blocks_.back().get());
            room_ = kBlock;
        }
        last_ = new (end_) Header{length, false};
        end_ += length;
        room_ -= length;
        return last_ + 1;
    }

    void Give(void* piece) {
        if (piece == nullptr) {
            return;
        }
        Header* header = static_cast<Header*>(piece) - 1;
        if (header->own) {
            std::free(header);
        } else if (header == last_) {
            end_ -= header->length;
            room_ += header->length;
            last_ = nullptr;
        }
    }

    std::vector<std::unique_ptr<Header[]>> blocks_;
    char* end_ = nullptr;
    std::size_t room_ = 0;    // bytes free after end_ in the last block
    Header* last_ = nullptr;  // the piece that ends at end_, if any
    bool open_ = false;
};

}  // namespace

struct PatternMatcher::Compiled {
    Pcre2Ptr<pcre2_code> code;
    // Every match contains, lowered, a text of each clause.
    std::vector<std::vector<std::string>> clauses;
    std::uint8_t interpreted = 0;  // searches made before machine code, up to kInterpretedSearches
    bool jitDone = false;
    bool jitOk = false;  // machine code made: searches may take the engine's fast path
};

struct PatternMatcher::Impl {
    using Compiled = PatternMatcher::Compiled;
    // A compiled pattern, or the message of the error it raised.
    using Entry = std::variant<Compiled, std::string>;

    Impl()
        : matchContext(Owned(pcre2_match_context_create(nullptr))),
          interpretedContext(Owned(pcre2_match_context_create(nullptr))),
          matchData(Owned(pcre2_match_data_create(1, nullptr))),
          jitStack(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr)) {
        for (std::size_t i = 0; i < kCompilers; ++i) {
            generalContexts[i] = Owned(
                pcre2_general_context_create(&CodeArena::Allocate, &CodeArena::Free, &arenas[i]));
            compileContexts[i] = Owned(pcre2_compile_context_create(generalContexts[i].get()));
            pcre2_set_parens_nest_limit(compileContexts[i].get(), kParensNestLimit);
        }
        pcre2_set_match_limit(matchContext.get(), kMatchLimit);
        pcre2_set_depth_limit(matchContext.get(), kDepthLimit);
        pcre2_set_match_limit(interpretedContext.get(), kInterpretedMatchLimit);
        pcre2_set_depth_limit(interpretedContext.get(), kInterpretedDepthLimit);
        if (jitStack) {
            pcre2_jit_stack_assign(matchContext.get(), nullptr, jitStack.get());
        }
    }

    // On the thread of `compiler`, which no other thread uses meanwhile.
    Entry Compile(std::string_view pattern, std::size_t compiler = 0) const {
        Pcre2Pattern translated;
        std::vector<std::vector<std::string>> clauses;
        try {
            const DialectPattern parsed = ParseDialect(pattern);
            translated = TranslateToPcre2(parsed);
            clauses = tarvik::RequiredClauses(parsed.root);
        } catch (const PatternError& error) {
            return std::string(error.what());
        }
        int code = 0;
        PCRE2_SIZE offset = 0;
        arenas[compiler].Open(true);
        pcre2_code* compiled = pcre2_compile(
            reinterpret_cast<PCRE2_SPTR>(translated.text.data()), translated.text.size(),
            PCRE2_NEVER_UTF | PCRE2_NEVER_UCP, &code, &offset, compileContexts[compiler].get());
        arenas[compiler].Open(false);
        if (compiled == nullptr) {
            return Pcre2Message(code) + " (pos " +
                   std::to_string(translated.SourcePosition(offset)) + ")";
        }
        return Compiled{Pcre2Ptr<pcre2_code>(compiled), std::move(clauses), false};
    }

    Entry& Find(std::string_view pattern) {
        auto found = cache.find(pattern);
        if (found == cache.end()) {
            Entry entry = Compile(pattern);
            found = cache.emplace(Keep(pattern), std::move(entry)).first;
        }
        return found->second;
    }

    // The compiled pattern of `entry`, or its error raised again.
    static Compiled& Usable(Entry& entry) {
        if (const auto* error = std::get_if<std::string>(&entry)) {
            throw PatternError(*error);
        }
        return std::get<Compiled>(entry);
    }

    Compiled& Lookup(std::string_view pattern) { return Usable(Find(pattern)); }

    // One arena and compile context for each thread that compiles; declared first, as the
    // compiled patterns in `cache` give their memory back to the arenas when they go.
    static constexpr std::size_t kCompilers = 2;
    mutable CodeArena arenas[kCompilers];
    Pcre2Ptr<pcre2_general_context> generalContexts[kCompilers];
    Pcre2Ptr<pcre2_compile_context> compileContexts[kCompilers];
    Pcre2Ptr<pcre2_match_context> matchContext;
    Pcre2Ptr<pcre2_match_context>
        interpretedContext;  // the tight bounds of a pattern's first searches
    Pcre2Ptr<pcre2_match_data> matchData;
    Pcre2Ptr<pcre2_jit_stack> jitStack;  // null: JIT falls back to its small default stack
    // A copy of `text` that lives as long as the matcher. The copies are packed into large
    // blocks: tens of thousands of patterns, each in an allocation of its own, cost more.
    std::string_view Keep(std::string_view text) {
        if (text.size() > keyRoom) {
            const std::size_t size = std::max(kKeyBlock, text.size());
            keyBlocks.push_back(std::make_unique_for_overwrite<char[]>(size));
            keyEnd = keyBlocks.back().get();
            keyRoom = size;
        }
        std::copy(text.begin(), text.end(), keyEnd);
        const std::string_view kept(keyEnd, text.size());
        keyEnd += text.size();
        keyRoom -= text.size();
        return kept;
    }
    // Gives back the room of the last copy kept, which turned out not to be needed.
    void Unkeep(std::string_view kept) {
        if (kept.data() + kept.size() == keyEnd) {
            keyEnd -= kept.size();
            keyRoom += kept.size();
        }
    }

    static constexpr std::size_t kKeyBlock = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> keyBlocks;
    char* keyEnd = nullptr;
    std::size_t keyRoom = 0;  // bytes free after keyEnd in the last block
    // Keyed by the copies Keep makes.
    using Cache = std::unordered_map<std::string_view, Entry, StringHash, std::equal_to<>>;
    Cache cache;
    std::vector<Entry*> prepared;  // into `cache`, whose entries stay where they are
};

PatternMatcher::PatternMatcher() : impl_(std::make_unique<Impl>()) {}

void PatternMatcher::CompileAhead(const std::vector<std::string_view>& patterns) {
    // Each new pattern takes its place in the cache at once, which also drops repeats. Nothing
    // is added while the threads fill the places in, so they stay where they are.
    Impl::Cache& cache = impl_->cache;
    cache.reserve(cache.size() + patterns.size());
    std::vector<Impl::Cache::iterator> missing;
    missing.reserve(patterns.size());
    // Compiling is pure work on each pattern alone; a second thread pays off for long lists.
    // The threads take short runs of patterns in turn, so neither waits long for the other.
    constexpr std::size_t kManyPatterns = 512;
    constexpr std::size_t kRun = 64;
    std::atomic<std::size_t> next{0};
    const auto compileRuns = [&](std::size_t compiler) {
        for (;;) {
            const std::size_t from = next.fetch_add(kRun);
            if (from >= missing.size()) {
                return;
            }
            const std::size_t to = std::min(from + kRun, missing.size());
            for (std::size_t i = from; i < to; ++i) {
                missing[i]->second = impl_->Compile(missing[i]->first, compiler);
            }
        }
    };
    try {
        for (const std::string_view pattern : patterns) {
            if (!pattern.empty()) {
                // One lookup, at the price of a copy made in vain for a repeated pattern.
                const std::string_view kept = impl_->Keep(pattern);
                const auto [place, added] = cache.try_emplace(kept);
                if (added) {
                    missing.push_back(place);
                } else {
                    impl_->Unkeep(kept);
                }
            }
        }
        if (missing.size() >= kManyPatterns && std::thread::hardware_concurrency() > 1) {
            std::exception_ptr failure;
            std::thread other([&] {
                try {
                    compileRuns(1);
                } catch (...) {
                    failure = std::current_exception();
                }
            });
            try {
                compileRuns(0);
            } catch (...) {
                other.join();
                throw;
            }
            other.join();
            if (failure) {
                std::rethrow_exception(failure);
            }
        } else {
            compileRuns(0);
        }
    } catch (...) {
        // The cache is left as it was: no place stays without its pattern compiled.
        for (const Impl::Cache::iterator place : missing) {
            cache.erase(place);
        }
        throw;
    }
}

PatternMatcher::~PatternMatcher() = default;

std::optional<PatternMatch> PatternMatcher::FirstMatch(std::string_view pattern,
                                                       std::string_view subject) {
    if (pattern.empty()) {
        throw PatternError("No expression is set");
    }
    return Search(impl_->Lookup(pattern), subject);
}

std::size_t PatternMatcher::Prepare(std::string_view pattern) {
    impl_->prepared.push_back(&impl_->Find(pattern));
    return impl_->prepared.size() - 1;
}

std::optional<PatternMatch> PatternMatcher::FirstMatchOf(std::size_t prepared,
                                                         std::string_view subject) {
    return Search(Impl::Usable(*impl_->prepared.at(prepared)), subject);
}

std::optional<PatternMatch> PatternMatcher::FirstMatchOfHolding(std::size_t prepared,
                                                                std::string_view subject) {
    return Search(Impl::Usable(*impl_->prepared.at(prepared)), subject, true);
}

const std::vector<std::vector<std::string>>& PatternMatcher::ClausesOf(std::size_t prepared) const {
    const auto* compiled = std::get_if<Impl::Compiled>(impl_->prepared.at(prepared));
    return compiled != nullptr ? compiled->clauses : kNoClauses;
}

std::optional<PatternMatch> PatternMatcher::Search(Compiled& compiled, std::string_view subject,
                                                   bool clausesHeld) {
    // Such a search could not match; skipping it keeps the answer and spares the engine.
    for (const std::vector<std::string>& clause : clausesHeld ? kNoClauses : compiled.clauses) {
        const auto held = [&](const std::string& text) { return ContainsLowered(subject, text); };
        if (std::none_of(clause.begin(), clause.end(), held)) {
            return std::nullopt;
        }
    }
    const pcre2_code& code = *compiled.code;
    // An empty view may carry no pointer at all; PCRE2 wants one.
    static constexpr char kNothing[] = "";
    const auto* bytes =
        reinterpret_cast<PCRE2_SPTR>(subject.data() != nullptr ? subject.data() : kNothing);
    pcre2_match_data* matchData = impl_->matchData.get();
    int result = 0;
    bool decided = false;
    if (!compiled.jitDone && compiled.interpreted < kInterpretedSearches) {
        ++compiled.interpreted;
        result = pcre2_match(&code, bytes, subject.size(), 0, 0, matchData,
                             impl_->interpretedContext.get());
        // Any error here is only the tight bounds: the search is made again below.
        decided = result >= 0 || result == PCRE2_ERROR_NOMATCH;
        if (!decided) {
            compiled.interpreted = kInterpretedSearches;
        }
    }
    if (!decided) {
        if (!compiled.jitDone) {
            // Without JIT support pcre2_match falls back to the interpreter by itself.
            compiled.jitOk = pcre2_jit_compile(compiled.code.get(), PCRE2_JIT_COMPLETE) == 0;
            compiled.jitDone = true;
        }
        // With machine code, pcre2_match would only check its arguments again (valid here, as
        // the pattern has no UTF mode to check the subject for) and call the same code.
        result = compiled.jitOk ? pcre2_jit_match(&code, bytes, subject.size(), 0, 0, matchData,
                                                  impl_->matchContext.get())
                                : pcre2_match(&code, bytes, subject.size(), 0, 0, matchData,
                                              impl_->matchContext.get());
    }
    if (result == PCRE2_ERROR_NOMATCH) {
        return std::nullopt;
    }
    // 0 only says that the one-pair vector holds no captures; the whole match is there.
    if (result < 0) {
        throw PatternError(MatchErrorMessage(result));
    }
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(matchData);
    return PatternMatch{vector[0], vector[1] - vector[0]};
}

std::string PatternMatcher::RequiredText(std::string_view pattern) {
    if (pattern.empty()) {
        return {};
    }
    const auto* compiled = std::get_if<Impl::Compiled>(&impl_->Find(pattern));
    // The longest one-text clause, found when asked for rather than kept for every pattern.
    std::string required;
    if (compiled != nullptr) {
        for (const std::vector<std::string>& clause : compiled->clauses) {
            if (clause.size() == 1 && clause.front().size() > required.size()) {
                required = clause.front();
            }
        }
    }
    return required;
}

std::vector<std::vector<std::string>> PatternMatcher::RequiredClauses(std::string_view pattern) {
    if (pattern.empty()) {
        return {};
    }
    const auto* compiled = std::get_if<Impl::Compiled>(&impl_->Find(pattern));
    return compiled != nullptr ? compiled->clauses : std::vector<std::vector<std::string>>();
}

}  // namespace tarvik
