// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "history/checksum.h"
#include "history/history_store.h"

namespace {

// About the size of the condition file of 1,000,000 cutting rows.
constexpr std::size_t kOldBytes = 64u << 20;

void BM_Checksum64(benchmark::State& state) {
    const std::string bytes(1u << 20, 'x');
    for (auto _ : state) {
        vorlix::Checksum64 hash;
        hash.update(bytes);
        benchmark::DoNotOptimize(hash.value());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// Keeping the old file before a replacement: arg 1 links it, arg 0 copies it.
// Both are durable when keep returns, as before a rename. Written below
// $BENCH_DIR, else the temporary folder.
void BM_KeepVersion(benchmark::State& state) {
    const char* base = std::getenv("BENCH_DIR");
    std::string scratch =
        (base != nullptr ? std::filesystem::path(base) : std::filesystem::temp_directory_path()).string() +
        "/vorlix-history-bench-XXXXXX";
    if (::mkdtemp(scratch.data()) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string old = scratch + "/old.csv";
    {
        std::ofstream out(old, std::ios::binary);
        const std::string line = "    10.000, 1200, 300.000\r\n";
        for (std::size_t n = 0; n < kOldBytes; n += line.size()) out << line;
    }
    vorlix::HistoryOptions options;
    options.allowLink = state.range(0) == 1;
    options.limits.versionsPerDestination = 1;
    int error = 0;
    auto store = vorlix::HistoryStore::open(scratch + "/history", options, error);
    const int fd = ::open(old.c_str(), O_RDONLY | O_CLOEXEC);
    for (auto _ : state) {
        const auto kept = store->keep({fd, old, "cut.csv", "calc.csv"});
        if (kept.result != vorlix::KeepResult::Kept) state.SkipWithError("not kept");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(old)));
    ::close(fd);
    store.reset();
    std::filesystem::remove_all(scratch);
}

}  // namespace

BENCHMARK(BM_Checksum64);
BENCHMARK(BM_KeepVersion)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
