// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <random>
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

// Numbers of the lengths records hold, in an order no branch predictor
// learns: diameters, feed rates and their products with the factors of a
// calculation file.
std::vector<double> mixedNumbers() {
    static constexpr double kFactors[] = {1.0, 0.8, 0.5, 2.0, 0.3, 1.5, 0.25, 3.0, 0.1, 0.05};
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<int> diameter(5, 250);  // 0.5 to 25.0 mm
    std::uniform_int_distribution<int> feed(100, 20000);  // 50.0 to 10,000.0 mm/min
    std::uniform_int_distribution<std::size_t> factor(0, std::size(kFactors) - 1);
    std::vector<double> values;
    for (int i = 0; i < kNumbers; ++i) {
        const double operand = i % 2 == 0 ? diameter(rng) / 10.0 : feed(rng) / 2.0;
        values.push_back(kFactors[factor(rng)] * operand);
    }
    return values;
}

// Numbers a hair from half a thousandth, which the short path passes to its
// exact arithmetic: the worst case.
std::vector<double> nearHalves() {
    std::mt19937_64 rng(6);
    std::uniform_int_distribution<int> thousandths(0, 10'000'000);
    std::vector<double> values;
    for (int i = 0; i < kNumbers; ++i) values.push_back((thousandths(rng) + 0.5) / 1000.0);
    return values;
}

void putAll(benchmark::State& state, const std::vector<double>& values) {
    std::vector<char> buf(values.size() * 16 + vorlix::kFixed3Room);
    for (auto _ : state) {
        char* p = buf.data();
        for (double v : values) p = vorlix::putFixed3(p, v);
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void BM_PutFixed3Mixed(benchmark::State& state) { putAll(state, mixedNumbers()); }
void BM_PutFixed3NearHalves(benchmark::State& state) { putAll(state, nearHalves()); }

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
BENCHMARK(BM_PutFixed3Mixed);
BENCHMARK(BM_PutFixed3NearHalves);
BENCHMARK(BM_FormatRecords)->Unit(benchmark::kMicrosecond);

}  // namespace
