// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/resource.h>

#include "bench_input.h"
#include "calc/calc_table.h"
#include "calc/calculation_reader.h"
#include "buffer_line_source.h"
#include "platform/posix_file_system.h"
#include "registration/registration.h"

namespace {

constexpr std::size_t kRows = 1'000'000;

// Peak resident set of the whole process so far, in bytes. The high-water mark
// never falls, so run.sh runs each registration case in a process of its own.
double peakResidentBytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

// Registers a generated file of one million cutting rows. Arguments: rows per
// condition block (one work material each) and usable calculation columns;
// the output grows with the columns, the memory held at once with the block.
void BM_Register(benchmark::State& state) {
    const auto rowsPerBlock = static_cast<std::size_t>(state.range(0));
    const auto usableColumns = static_cast<int>(state.range(1));

    vorlix::bench::ScratchFolder folder;
    const std::string cutFile = (folder.path() / "cut1m.csv").string();
    const std::size_t inputBytes = vorlix::bench::writeCuttingFile(cutFile, kRows, rowsPerBlock);

    const std::string calcText = vorlix::bench::calculationText(usableColumns);
    vorlix::BufferLineSource calcLines(calcText);
    vorlix::CalcTable table;
    if (vorlix::readCalculationLines(calcLines, table).result != vorlix::CalcResult::Loaded) {
        state.SkipWithError("the generated calculation file was rejected");
        return;
    }

    const std::string ntbl = folder.ntbl().string();
    vorlix::PosixFileSystem files;
    const vorlix::ConfirmOverwrite overwrite = [](const std::string&) { return true; };
    std::size_t outputBytes = 0;
    for (auto _ : state) {
        const vorlix::RegistrationOutcome outcome =
            vorlix::registerConditions(files, ntbl, cutFile, table, overwrite);
        if (outcome.result != vorlix::RegistrationResult::Registered) {
            state.SkipWithError(
                ("registration failed with " + std::to_string(static_cast<int>(outcome.result))).c_str());
            return;
        }
        state.PauseTiming();
        outputBytes = std::filesystem::file_size(outcome.conditionFilePath);
        state.ResumeTiming();
    }

    using benchmark::Counter;
    state.counters["rows/s"] = Counter(static_cast<double>(kRows), Counter::kIsIterationInvariantRate);
    state.counters["in_bytes/s"] =
        Counter(static_cast<double>(inputBytes), Counter::kIsIterationInvariantRate, Counter::kIs1000);
    state.counters["in_bytes"] =
        Counter(static_cast<double>(inputBytes), Counter::kDefaults, Counter::kIs1000);
    state.counters["out_bytes"] =
        Counter(static_cast<double>(outputBytes), Counter::kDefaults, Counter::kIs1000);
    state.counters["peak_rss"] = Counter(peakResidentBytes(), Counter::kDefaults, Counter::kIs1024);
}

BENCHMARK(BM_Register)
    ->ArgNames({"rows_per_block", "usable_columns"})
    ->Args({1000, 1})
    ->Args({1000, 6})
    ->Args({static_cast<std::int64_t>(kRows), 1})
    ->Args({static_cast<std::int64_t>(kRows), 6})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
