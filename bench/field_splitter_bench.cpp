// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "calc/calc_table.h"
#include "calc/calculation_reader.h"
#include "fields/field_splitter.h"
#include "buffer_line_source.h"

namespace {

// Splits `line` to its end; returns the fields produced.
std::size_t splitAll(const std::string& line) {
    vorlix::FieldSplitter splitter(line);
    std::string field;
    while (splitter.hasMore()) {
        if (splitter.next(field) == vorlix::FieldSplitter::Step::Unbalanced) break;
        benchmark::DoNotOptimize(field.data());
    }
    return splitter.fieldCount();
}

void runSplit(benchmark::State& state, const std::string& line) {
    std::size_t fields = 0;
    for (auto _ : state) fields = splitAll(line);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(line.size()));
    state.counters["fields"] = static_cast<double>(fields);
}

// «,,,,…»: every field empty, the plain path throughout.
void BM_SplitCommas(benchmark::State& state) {
    runSplit(state, std::string(static_cast<std::size_t>(state.range(0)), ','));
}

// «"1.5","1.5",…»: every field quoted, the quoted path throughout.
void BM_SplitQuotedFields(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    std::string line;
    line.reserve(size + 6);
    while (line.size() < size) line += "\"1.5\",";
    line.pop_back();
    runSplit(state, line);
}

// «,,,…,"x"»: one quoted field at the end sends every empty field before it
// down the quoted path, the case that recounting the rest makes quadratic.
void BM_SplitCommasBeforeQuote(benchmark::State& state) {
    std::string line(static_cast<std::size_t>(state.range(0)), ',');
    line += "\"x\"";
    runSplit(state, line);
}

// The calculation reader on a file of one such line: the reader adds nothing
// that grows with the line.
void BM_ReadCalculationLongLine(benchmark::State& state) {
    std::string text = "label";
    text.append(static_cast<std::size_t>(state.range(0)), ',');
    text += "\"1\"\n";
    vorlix::CalcTable table;
    for (auto _ : state) {
        vorlix::BufferLineSource source(text);
        benchmark::DoNotOptimize(vorlix::readCalculationLines(source, table));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

BENCHMARK(BM_SplitCommas)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplitQuotedFields)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplitCommasBeforeQuote)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadCalculationLongLine)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
