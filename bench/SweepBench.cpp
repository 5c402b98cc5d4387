// Sweeps of a generated home folder: cookie files below .mozilla, pattern lists in the data folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "CookieCleaning.h"
#include "FirefoxSweep.h"

namespace {

// The workload for `lines` and `patterns`, generated once and kept in the build folder.
std::string Workload(long lines, long patterns) {
    // One cache folder for each pair of arguments, e.g. 10000 lines and 5000 patterns give
    // "<cache>/lines10000-patterns5000".
    const std::string dir = std::string(TARVIK_WORKLOAD_CACHE) + "/lines" +
                            std::to_string(lines) + "-patterns" + std::to_string(patterns);
    // The marker is touched only after the script succeeds (the "&&"), so a folder left half-made
    // by a failed or cut-off run has no marker and is removed and made again.
    if (!std::filesystem::exists(dir + "/.complete")) {
        std::filesystem::remove_all(dir);
        const std::string command = "python3 '" TARVIK_WORKLOAD_SCRIPT "' '" + dir +
                                    "' --lines " + std::to_string(lines) + " --patterns " +
                                    std::to_string(patterns) + " && touch '" + dir +
                                    "/.complete'";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("cannot generate the workload: " + command);
        }
    }
    // The trailing slash lets callers append relative paths directly, as home + ".mozilla/".
    return dir + "/";
}

void BM_PreviewSweep(benchmark::State& state) {
    const std::string home = Workload(state.range(0), state.range(1));
    tarvik::FirefoxStore firefox(home + ".mozilla/");
    // No Internet Explorer store, so only the Firefox cookie files below the generated home are
    // swept, judged against the lists in the data folder.
    const tarvik::SweepSources sources{home + ".local/share/TheTarvikProject/", nullptr,
                                       &firefox};
    std::size_t records = 0;
    for (auto _ : state) {
        // Marketing and registry on, all off: all six list files are read and every cookie is
        // judged by pattern; a preview deletes nothing, so each run sees the same workload.
        records = tarvik::PreviewCookies(sources, true, true, false).size();
        benchmark::DoNotOptimize(records);
    }
    state.counters["lines"] = static_cast<double>(state.range(0));
    state.counters["patterns"] = static_cast<double>(state.range(1));
    state.counters["records"] = static_cast<double>(records);
}

BENCHMARK(BM_PreviewSweep)
    ->Args({10'000, 5'000})
    ->Args({100'000, 5'000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
