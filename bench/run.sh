#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the benchmarks (Release) into build-bench and prints their figures:
#   1. number formatting, field splitting and the calculation reader;
#   2. vorlix-register on 1,000,000 cutting rows (one work material, six
#      usable columns) against a durable copy of its own output
#      (`cat out > copy && sync copy`; the program fsyncs before its rename,
#      so this is the fair baseline) and against a plain cat, in alternating
#      pairs, as medians; peak memory from /usr/bin/time; then the same under
#      `taskset -c 0,1` (two processors);
#   3. how time and memory grow with the work materials of a block (1 to
#      100), for a file of many small blocks, and with the rows (10k to 5M).
# Everything is written below BENCH_DIR (default build-bench/scratch, on the
# file system of the source tree). Environment: BENCH_PAIRS (5), BENCH_DIR,
# BENCH_QUICK=1 (pairs only), BENCH_INPROCESS=1 (also the in-process
# registration benchmark), BENCH_REGISTER (another vorlix-register to time,
# e.g. an earlier build for a before-and-after), BENCH_SETTLE (seconds of
# rest before each single run of the growth figures, 3). Extra arguments go to the micro benchmarks, e.g.
#   bench/run.sh --benchmark_repetitions=3
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
pairs=${BENCH_PAIRS:-5}
scratch=${BENCH_DIR:-$build/scratch}

if [ ! -x /usr/bin/time ]; then
    echo "bench/run.sh: /usr/bin/time is missing (Debian package 'time', see scripts/install-deps.sh)" >&2
    exit 1
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLIX_BENCH=ON \
      -DVORLIX_DESKTOP=OFF -DVORLIX_TESTS=OFF -DVORLIX_WERROR=ON >/dev/null
cmake --build "$build" --target vorlix-bench vorlix-bench-input vorlix-register >/dev/null

bench="$build/bench/vorlix-bench"
register=${BENCH_REGISTER:-$build/src/cli/vorlix-register}
mkdir -p "$scratch"
work=$(mktemp -d "$scratch/run-XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

now() { date +%s%N; }
ms() { echo $((($2 - $1) / 1000000)); }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# make_input DIR ROWS ROWS_PER_BLOCK USABLE_COLUMNS MATERIALS
make_input() {
    rm -rf "$1"
    "$build/bench/vorlix-bench-input" "$@" >/dev/null
}

# register DIR [PREFIX...]: one whole registration, its output removed first
# and the file system settled; prints "milliseconds max_rss_kib".
register() {
    reg_dir=$1
    shift
    rm -rf "$reg_dir/NTBL/COND/STANDARD"
    sync
    reg_start=$(now)
    "$@" /usr/bin/time -f '%M' -o "$work/rss" \
        "$register" --yes "$reg_dir/cut.csv" "$reg_dir/calc.csv" "$reg_dir/NTBL" \
        >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    reg_end=$(now)
    echo "$(ms "$reg_start" "$reg_end") $(cat "$work/rss")"
}

output_of() { echo "$1/NTBL/COND/STANDARD/ball/cut.csv"; }

# Lets the storage finish what earlier runs left (a virtual disk may still
# be flushing its host's cache) before a single timed run.
settle() {
    sync
    sleep "${BENCH_SETTLE:-3}"
}

# copy MODE SRC [PREFIX...]: a copy of SRC on the same file system, made
# durable (MODE sync) or not (MODE plain); prints milliseconds.
copy() {
    copy_mode=$1
    copy_src=$2
    shift 2
    rm -f "$work/copy"
    sync
    copy_start=$(now)
    # shellcheck disable=SC2016 # the inner shell expands them
    if [ "$copy_mode" = sync ]; then
        "$@" sh -c 'cat "$1" >"$2" && sync "$2"' sh "$copy_src" "$work/copy"
    else
        # shellcheck disable=SC2016
        "$@" sh -c 'cat "$1" >"$2"' sh "$copy_src" "$work/copy"
    fi
    copy_end=$(now)
    rm -f "$work/copy"
    ms "$copy_start" "$copy_end"
}

# pairs DIR [PREFIX...]: alternating registrations and copies of their
# output, each under PREFIX (e.g. taskset -c 0,1).
pairs() {
    pairs_dir=$1
    shift
    : >"$work/reg"
    : >"$work/rss_all"
    : >"$work/durable"
    : >"$work/plain"
    i=0
    while [ "$i" -lt "$pairs" ]; do
        r=$(register "$pairs_dir" "$@")
        echo "${r% *}" >>"$work/reg"
        echo "${r#* }" >>"$work/rss_all"
        copy sync "$(output_of "$pairs_dir")" "$@" >>"$work/durable"
        copy plain "$(output_of "$pairs_dir")" "$@" >>"$work/plain"
        i=$((i + 1))
    done
    reg=$(median <"$work/reg")
    durable=$(median <"$work/durable")
    plain=$(median <"$work/plain")
    rss=$(sort -n "$work/rss_all" | tail -1)
    bytes=$(wc -c <"$(output_of "$pairs_dir")")
    printf '  registration %s ms (runs: %s)\n' "$reg" "$(tr '\n' ' ' <"$work/reg")"
    printf '  durable copy %s ms (runs: %s)\n' "$durable" "$(tr '\n' ' ' <"$work/durable")"
    printf '  plain cat    %s ms (runs: %s)\n' "$plain" "$(tr '\n' ' ' <"$work/plain")"
    printf '  ratio to the durable copy %s, to a plain cat %s; output %s bytes; peak memory %s KiB\n' \
        "$(ratio "$reg" "$durable")" "$(ratio "$reg" "$plain")" "$bytes" "$rss"
}

echo "== machine"
lscpu | awk -F': *' '/^Model name/ { m = $2 } /^CPU\(s\)/ { n = $2 } END { print m ", " n " processors" }'
echo "usable by this process: $(nproc)"
df -T "$scratch" | awk 'NR == 2 { print "file system " $2 " (" $1 ") for " d }' d="$scratch"

if [ "${BENCH_QUICK:-0}" != 1 ]; then
    echo
    echo "== number formatting, field splitter, calculation reader"
    "$bench" --benchmark_filter='^BM_(Split|ReadCalculation|AppendFixed3|PutFixed3|FormatRecords)' "$@"
fi

echo
echo "== 1,000,000 rows, one work material, six usable columns: $pairs alternating pairs"
make_input "$work/m" 1000000 1000000 6 1
pairs "$work/m"
if command -v taskset >/dev/null; then
    echo "-- the same on two processors (taskset -c 0,1)"
    pairs "$work/m" taskset -c 0,1
fi

if [ "${BENCH_QUICK:-0}" = 1 ]; then exit 0; fi

echo
echo "== growth with the work materials of a block: 10,000 rows, six usable columns"
printf '  %-9s %12s %9s %10s %9s\n' materials output ms "MB/s out" "peak KiB"
for materials in 1 10 100; do
    make_input "$work/w" 10000 10000 6 "$materials"
    settle
    r=$(register "$work/w")
    bytes=$(wc -c <"$(output_of "$work/w")")
    printf '  %-9s %12s %9s %10s %9s\n' "$materials" "$bytes" "${r% *}" \
        "$(awk -v b="$bytes" -v t="${r% *}" 'BEGIN { printf "%.0f", b / 1000 / (t > 0 ? t : 1) }')" "${r#* }"
done

echo
echo "== many small blocks: 1,000,000 rows in blocks of 10, one work material, six usable columns"
make_input "$work/s" 1000000 10 6 1
settle
r=$(register "$work/s")
echo "  ${r% *} ms, peak ${r#* } KiB, output $(wc -c <"$(output_of "$work/s")") bytes"

echo
echo "== growth with the rows: one work material, six usable columns"
printf '  %-9s %12s %9s %10s %9s\n' rows output ms "MB/s out" "peak KiB"
for rows in 10000 100000 1000000 5000000; do
    make_input "$work/g" "$rows" "$rows" 6 1
    settle
    r=$(register "$work/g")
    bytes=$(wc -c <"$(output_of "$work/g")")
    printf '  %-9s %12s %9s %10s %9s\n' "$rows" "$bytes" "${r% *}" \
        "$(awk -v b="$bytes" -v t="${r% *}" 'BEGIN { printf "%.0f", b / 1000 / (t > 0 ? t : 1) }')" "${r#* }"
done

if [ "${BENCH_INPROCESS:-0}" = 1 ]; then
    echo
    echo "== in process: registration of 1,000,000 cutting rows, one process per case"
    "$bench" --benchmark_list_tests --benchmark_filter='^BM_Register/' | while read -r name; do
        "$bench" --benchmark_filter="^$name\$" --benchmark_counters_tabular=true 2>/dev/null |
            sed -n '/^Benchmark/,$p'
    done
fi
