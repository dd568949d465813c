#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the benchmarks (Release) into build-bench and prints their figures.
# Each registration case runs in a process of its own, so its peak resident
# set is its own; vorlix-register is then run whole under /usr/bin/time -v as
# a cross-check. Extra arguments go to every benchmark run, e.g.
#   bench/run.sh --benchmark_repetitions=3
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLIX_BENCH=ON \
      -DVORLIX_DESKTOP=OFF -DVORLIX_TESTS=OFF -DVORLIX_WERROR=ON >/dev/null
cmake --build "$build" --target vorlix-bench vorlix-bench-input
have_cli=yes
cmake --build "$build" --target vorlix-register || have_cli=no

bench="$build/bench/vorlix-bench"

echo
echo "== field splitter, calculation reader, number formatting"
"$bench" --benchmark_filter='^BM_(Split|ReadCalculation|AppendFixed3)' "$@"

echo
echo "== registration of 1,000,000 cutting rows, one process per case"
"$bench" --benchmark_list_tests --benchmark_filter='^BM_Register/' | while read -r name; do
    "$bench" --benchmark_filter="^$name\$" --benchmark_counters_tabular=true "$@" 2>/dev/null |
        sed -n '/^Benchmark/,$p'
done

echo
echo "== whole process: vorlix-register under /usr/bin/time -v"
if [ "$have_cli" = no ] || [ ! -x /usr/bin/time ]; then
    echo "skipped: vorlix-register or /usr/bin/time is not available"
    exit 0
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorlix-bench-cli-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM
while read -r per_block columns; do
    rm -rf "$scratch/in"
    "$build/bench/vorlix-bench-input" "$scratch/in" 1000000 "$per_block" "$columns" >/dev/null
    status=0
    /usr/bin/time -v "$build/src/cli/vorlix-register" --yes "$scratch/in/cut.csv" \
        "$scratch/in/calc.csv" "$scratch/in/NTBL" >/dev/null 2>"$scratch/time" || status=$?
    elapsed=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$scratch/time")
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$scratch/time")
    printf 'rows_per_block=%-8s usable_columns=%s  exit=%s  elapsed=%s  max_rss=%s KiB\n' \
        "$per_block" "$columns" "$status" "$elapsed" "$rss"
done <<'SHAPES'
1000 1
1000 6
1000000 1
1000000 6
SHAPES
