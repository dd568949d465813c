// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <string>

#include "registration/condition_writer.h"
#include "registration/fixed3.h"

namespace {

// One number as the condition file writes it: the cost that grows with the
// output, fifteen numbers per cutting row and usable column.
void BM_AppendFixed3(benchmark::State& state) {
    std::string out;
    constexpr int kNumbers = 1000;
    for (auto _ : state) {
        out.clear();
        for (int i = 0; i < kNumbers; ++i) vorlix::appendFixed3(out, 12.3 * 0.37 * (i + 1));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kNumbers);
}

BENCHMARK(BM_AppendFixed3);

}  // namespace
