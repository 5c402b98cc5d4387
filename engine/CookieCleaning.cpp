/*
 * Builds cookie records and runs cookie sweeps over the stores given. SweepCookies reads the list
 * files the options select into a whitelist and a blacklist, builds one Verdict from them on a
 * thread of its own, and hands each store's SweepInto a VerdictSource that waits for it, the
 * Internet Explorer store before Firefox. Every record taken goes to a sink: CleanCookies and
 * PreviewCookies collect them, DeleteCookies drops them and keeps only their count.
 * IsCookieToDelete judges a single site key against both lists directly.
 */
#include "CookieCleaning.h"

#include <future>
#include <memory>

#include "DataFolder.h"
#include "FirefoxSweep.h"
#include "InternetExplorerSweep.h"
#include "ListFiles.h"
#include "PatternMatcher.h"
#include "SpecialFolders.h"
#include "UrlCache.h"
#include "Verdict.h"

namespace tarvik {

std::string MakeCookieRecord(std::string_view siteKey, std::string_view name,
                             std::string_view value) {
    std::string record;
    AppendCookieRecord(record, siteKey, name, value);
    return record;
}

void AppendCookieRecord(std::string& record, std::string_view siteKey, std::string_view name,
                        std::string_view value) {
    // An empty site path, so the site key goes in whole: "site<FS>name<FS>value".
    AppendCookieRecord(record, siteKey, {}, name, value);
}

namespace {

// Whether some entry of `list` finds a non-empty first match. An empty entry is passed over,
// unless it is the very first pattern of the verdict: the matcher then raises its error.
bool AnyEntryMatches(std::string_view siteKey, const TStringList& list, PatternMatcher& matcher,
                     bool firstTried) {
    for (const std::string& entry : list) {
        // Only the very first entry tried counts as first; the caller passes whitelist.empty() for
        // the blacklist, so its first entry is first only when no whitelist entry came before.
        const bool first = firstTried;
        firstTried = false;
        if (entry.empty() && !first) {
            continue;
        }
        const auto match = matcher.FirstMatch(entry, siteKey);
        // A zero-length match does not count, so a pattern that only matches the empty string
        // takes nothing.
        if (match && match->length > 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool IsCookieToDelete(std::string_view siteKey, const TStringList& whitelist,
                      const TStringList& blacklist, PatternMatcher& matcher) {
    // The whitelist is asked first: one hit there spares the cookie even when a blacklist entry
    // would match.
    if (AnyEntryMatches(siteKey, whitelist, matcher, true)) {
        return false;
    }
    return AnyEntryMatches(siteKey, blacklist, matcher, whitelist.empty());
}

std::size_t CookieStore::SweepInto(const VerdictSource& verdict, bool all, bool previewOnly,
                                   const RecordSink& sink) {
    // Waits for the verdict and rethrows what failed it; every record is handed to the sink only
    // after the whole store was swept.
    const Verdict& made = verdict();
    const TStringList records =
        Sweep(made.Whitelist(), made.Blacklist(), made.Matcher(), all, previewOnly);
    for (const std::string& record : records) {
        sink(record);
    }
    return records.size();
}

std::size_t SweepCookies(const SweepSources& sources, bool marketing, bool registry, bool all,
                         bool previewOnly, const RecordSink& sink) {
    PatternMatcher matcher;
    TStringList whitelist;
    TStringList blacklist;
    // With `all` the lists stay empty, as the stores then read neither list.
    if (!all) {
        const std::string& folder = sources.dataFolder;
        AppendListFile(whitelist, folder + "CustomWhitelist.txt");
        AppendListFile(blacklist, folder + "CustomBlacklist.txt");
        if (marketing) {
            AppendListFile(whitelist, folder + "MarketingWhitelist.txt");
            AppendListFile(blacklist, folder + "MarketingBlacklist.txt");
        }
        if (registry) {
            AppendListFile(whitelist, folder + "RegistryWhitelist.txt");
            AppendListFile(blacklist, folder + "RegistryBlacklist.txt");
        }
    }

    // One verdict for both stores: a key judged in one is not judged again in the other. It is
    // made on a thread of its own while the stores start reading their cookies.
    const std::shared_future<std::unique_ptr<Verdict>> making =
        std::async(std::launch::async, [&] {
            // Destroying the last future of std::async waits for its thread, so the lists and
            // matcher captured by reference stay alive until it ends, even when no store asks for
            // the verdict.
            return std::make_unique<Verdict>(whitelist, blacklist, matcher);
        }).share();
    const VerdictSource verdict = [&making]() -> Verdict& { return *making.get(); };
    std::size_t count = 0;
    // A null store is passed over, e.g. a caller with only Firefox cookie files.
    for (CookieStore* store : {sources.internetExplorer, sources.firefox}) {
        if (store != nullptr) {
            count += store->SweepInto(verdict, all, previewOnly, sink);
        }
    }
    return count;
}

std::size_t SweepCookies(bool marketing, bool registry, bool all, bool previewOnly,
                         const RecordSink& sink) {
    const std::unique_ptr<UrlCache> cache = CreateSystemUrlCache();
    InternetExplorerStore internetExplorer(*cache);
    FirefoxStore firefox(MozillaSearchRoot());
    return SweepCookies(SweepSources{DataFolder(), &internetExplorer, &firefox}, marketing,
                        registry, all, previewOnly, sink);
}

namespace {

RecordSink Collect(TStringList& records) {
    // Each view is copied into a string, as it is valid only during the call; `records` must
    // outlive the sweep.
    return [&records](std::string_view record) { records.emplace_back(record); };
}

void Ignore(std::string_view /*record*/) {}

}  // namespace

TStringList CleanCookies(const SweepSources& sources, bool marketing, bool registry, bool all,
                         bool previewOnly) {
    TStringList records;
    SweepCookies(sources, marketing, registry, all, previewOnly, Collect(records));
    return records;
}

TStringList CleanCookies(bool marketing, bool registry, bool all, bool previewOnly) {
    TStringList records;
    SweepCookies(marketing, registry, all, previewOnly, Collect(records));
    return records;
}

int DeleteCookies(const SweepSources& sources, bool marketing, bool registry, bool all) {
    // previewOnly false, so the stores delete what they take; only the count is kept.
    return static_cast<int>(SweepCookies(sources, marketing, registry, all, false, Ignore));
}

int DeleteCookies(bool marketing, bool registry, bool all) {
    return static_cast<int>(SweepCookies(marketing, registry, all, false, Ignore));
}

TStringList PreviewCookies(const SweepSources& sources, bool marketing, bool registry, bool all) {
    return CleanCookies(sources, marketing, registry, all, true);
}

TStringList PreviewCookies(bool marketing, bool registry, bool all) {
    return CleanCookies(marketing, registry, all, true);
}

}  // namespace tarvik
