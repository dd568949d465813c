// SPDX-License-Identifier: MIT
// The per-line notes on rows that read cleanly: parsing alone and parsing
// with the notes, side by side, over the same lines.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "fields/reading_note.h"
#include "registration/cutting_condition.h"

namespace {

// Rows as a shop's file holds them, with a quoted one now and then.
std::vector<std::string> cleanRows() {
    std::vector<std::string> rows;
    for (int i = 0; i < 4096; ++i) {
        const std::string d = std::to_string(1 + i % 20) + "." + std::to_string(i % 10);
        const std::string s = std::to_string(8000 + (i * 37) % 24000);
        const std::string f = std::to_string(200 + (i * 13) % 1800);
        rows.push_back(i % 64 == 0 ? "\"" + d + "\",\"" + s + "\",\"" + f + "\"" : d + "," + s + "," + f);
    }
    return rows;
}

void BM_ParseCleanRows(benchmark::State& state) {
    const std::vector<std::string> rows = cleanRows();
    vorlix::CuttingRow row;
    for (auto _ : state)
        for (const std::string& line : rows) benchmark::DoNotOptimize(vorlix::parseCuttingRow(line, row));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}

void BM_ParseAndNoteCleanRows(benchmark::State& state) {
    const std::vector<std::string> rows = cleanRows();
    vorlix::CuttingRow row;
    std::vector<vorlix::ReadingNote> notes;
    for (auto _ : state) {
        std::size_t number = 0;
        for (const std::string& line : rows) {
            const vorlix::RowParse parse = vorlix::parseCuttingRow(line, row, ++number, notes);
            benchmark::DoNotOptimize(parse);
        }
        if (!notes.empty()) state.SkipWithError("a clean row gave a note");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}

BENCHMARK(BM_ParseCleanRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseAndNoteCleanRows)->Unit(benchmark::kMicrosecond);

}  // namespace
