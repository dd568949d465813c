// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/condition_writer.h"
#include "format/fixed3.h"

namespace {

constexpr int kNumbers = 1000;

// Products of the size the condition file holds.
double product(int i) { return 12.3 * 0.37 * (i + 1); }

// One number written through a pointer, as the records are.
void BM_PutFixed3(benchmark::State& state) {
    std::vector<char> buf(kNumbers * 16 + vorlix::kFixed3Room);
    for (auto _ : state) {
        char* p = buf.data();
        for (int i = 0; i < kNumbers; ++i) p = vorlix::putFixed3(p, product(i));
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNumbers);
}

// Whole records of one column, the work of one unit: nc-cond records with
// nine numbers each, then cal-cond records with four (scltol and thick are
// formatted once per column). items_per_second counts numbers formatted.
void BM_FormatRecords(benchmark::State& state) {
    vorlix::CalcTable table;
    vorlix::CalcColumn& col = table.column(1);
    col.processClass = 4;
    col.ncRowsComplete = 1;
    col.calRowsComplete = 1;
    col.values = {0.8, 1.0, 0.5, 2.0, 0.3, 1.5, 0.25, 3.0, 0.1, 0.05, 0.01, 0.2};
    const vorlix::ConditionFormat format(table);
    std::vector<vorlix::CuttingRow> rows;
    for (std::size_t i = 0; i < 4096; ++i)
        rows.push_back({1.0 + static_cast<double>(i / 10 % 20) + 0.1 * static_cast<double>(i % 10),
                        static_cast<std::int32_t>(800 + (i * 7919) % 29000),
                        50.5 + static_cast<double>((i * 104729) % 1000)});
    vorlix::RecordBuffer out;
    for (auto _ : state) {
        out.clear();
        format.appendRecords(out, vorlix::RecordGroup::Nc, 1, rows.data(), rows.size());
        format.appendRecords(out, vorlix::RecordGroup::Cal, 1, rows.data(), rows.size());
        benchmark::DoNotOptimize(out.text().data());
    }
    const auto perIteration = static_cast<std::int64_t>(rows.size() * (9 + 4));
    state.SetItemsProcessed(state.iterations() * perIteration);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}

BENCHMARK(BM_PutFixed3);
BENCHMARK(BM_FormatRecords)->Unit(benchmark::kMicrosecond);

}  // namespace
