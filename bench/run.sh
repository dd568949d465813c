#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the benchmarks (Release) into build-bench and prints their figures:
#   1. number formatting, field splitting and the calculation reader;
#   2. vorlix-register on 1,000,000 cutting rows (one work material, six
#      usable columns; once with the same factors in every column, whose
#      records are then copied from the first, once with factors of their
#      own) on one processor (taskset -c 0), two (taskset -c 0,1)
#      and all, in alternating runs: the registration, a durable copy of its
#      output (`cat out > copy && sync copy`; the program syncs before its
#      rename, so this is the fair baseline) and `dd conv=fsync` of the output
#      from the page cache. Each pair gives a ratio; the table shows their
#      median and spread (lowest to highest), the CPU seconds of a
#      registration (user + system) and its peak memory (/usr/bin/time);
#      then the same for 300 MB of the shortest rows (`1,1,1`, one usable
#      column; BENCH_TABLE_SHORT_MB sets the size);
#   3. with BENCH_LARGE=1, the same figures (on all processors) for 10,000,000
#      rows in one block and for 1 GB of the shortest rows (`1,1,1`, one
#      usable column; BENCH_SHORT_MB sets the size);
#   4. how time and memory grow with the work materials of a block (1 to
#      100), for a file of many small blocks, and with the rows (10k to 5M);
#   5. with BENCH_OVER=1, registrations of the 1,000,000 rows over an existing
#      condition file of the same size, in alternating runs: with the history
#      off (VORLIX_HISTORY_VERSIONS=0, nothing kept), keeping the old file by
#      a hard link (the user's own file), and by a copy (the old file owned by
#      another user, as root runs it; else skipped), each into an empty
#      history and into a full one (-full: a limit of one version, so each
#      keeping also removes the one before), each against a durable copy of
#      the output. The old file was just written, so it is read from the page
#      cache.
# Ratios vary with the host's disk: compare builds within one run.
# Everything is written below BENCH_DIR (default build-bench/scratch, on the
# file system of the source tree) and removed afterwards. Environment:
# BENCH_PAIRS (7), BENCH_DIR, BENCH_QUICK=1 (part 2 only), BENCH_LARGE=1,
# BENCH_OVER=1 (with BENCH_OVER_BASE, a build without history timed beside;
# BENCH_OVER_MODES, e.g. "off base link-full", the modes and their order),
# BENCH_INPROCESS=1 (also the in-process registration benchmark),
# BENCH_REGISTER (one or more vorlix-register builds, separated by blanks,
# timed side by side in every pair, e.g. an earlier build and this one),
# BENCH_SETTLE (seconds of rest before each single run of the growth
# figures, 3), BENCH_CPU1 and BENCH_CPU2 (the processors of the one- and
# two-processor figures, 0 and 0,1: others where other work runs there). Extra arguments go to the micro benchmarks, e.g.
#   bench/run.sh --benchmark_repetitions=3
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
pairs=${BENCH_PAIRS:-7}
# The processors of the one- and two-processor figures.
cpu1=${BENCH_CPU1:-0}
cpu2=${BENCH_CPU2:-0,1}
scratch=${BENCH_DIR:-$build/scratch}

if [ ! -x /usr/bin/time ]; then
    echo "bench/run.sh: /usr/bin/time is missing (Debian package 'time', see scripts/install-deps.sh)" >&2
    exit 1
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLIX_BENCH=ON \
      -DVORLIX_DESKTOP=OFF -DVORLIX_TESTS=OFF -DVORLIX_WERROR=ON >/dev/null
cmake --build "$build" --target vorlix-bench vorlix-bench-input vorlix-register >/dev/null

bench="$build/bench/vorlix-bench"
registers=${BENCH_REGISTER:-$build/src/cli/vorlix-register}
register=${registers%% *}
mkdir -p "$scratch"
work=$(mktemp -d "$scratch/run-XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
# Versions of replaced files go below the run, never to the user's own history.
export XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config"

now() { date +%s%N; }
ms() { echo $((($2 - $1) / 1000000)); }
field() { echo "$2" | cut -d' ' -f"$1"; }

# make_input DIR ROWS ROWS_PER_BLOCK USABLE_COLUMNS MATERIALS
make_input() {
    rm -rf "$1"
    "$build/bench/vorlix-bench-input" "$@" >/dev/null
}

# register DIR [PREFIX...]: one whole registration by $register, its output
# removed first and the file system settled; prints "milliseconds
# max_rss_kib cpu_seconds".
register() {
    reg_dir=$1
    shift
    rm -rf "$reg_dir/NTBL/COND/STANDARD"
    sync
    reg_start=$(now)
    "$@" /usr/bin/time -f '%M %U %S' -o "$work/rss" \
        "$register" --yes "$reg_dir/cut.csv" "$reg_dir/calc.csv" "$reg_dir/NTBL" \
        >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    reg_end=$(now)
    echo "$(ms "$reg_start" "$reg_end") $(awk '{ printf "%s %.2f", $1, $2 + $3 }' "$work/rss")"
}

output_of() { echo "$1/NTBL/COND/STANDARD/ball/cut.csv"; }

# Lets the storage finish what earlier runs left (a virtual disk may still
# be flushing its host's cache) before a single timed run.
settle() {
    sync
    sleep "${BENCH_SETTLE:-3}"
}

# copy MODE SRC [PREFIX...]: a copy of SRC on the same file system, made
# durable with cat and sync (MODE sync) or with dd conv=fsync (MODE dd);
# prints milliseconds.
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
        "$@" dd if="$copy_src" of="$work/copy" bs=1M conv=fsync status=none
    fi
    copy_end=$(now)
    rm -f "$work/copy"
    ms "$copy_start" "$copy_end"
}

# spread FILE [DIGITS]: "median (lowest-highest)" of the numbers in FILE.
spread() {
    sort -n "$1" | awk -v d="${2:-2}" '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        f = "%." d "f"
        printf f " (" f "-" f ")", m, v[1], v[NR] }'
}

# pairs COUNT LABEL DIR [PREFIX...]: COUNT rounds, each of one registration
# by every build of $registers, then a durable copy and a dd of the output,
# all under PREFIX (e.g. taskset -c 0,1); one table line per build.
pairs() {
    pairs_count=$1
    pairs_label=$2
    pairs_dir=$3
    shift 3
    i=0
    while [ "$i" -lt "$pairs_count" ]; do
        b=0
        for register in $registers; do
            register "$pairs_dir" "$@" >"$work/last.$b"
            b=$((b + 1))
        done
        durable=$(copy sync "$(output_of "$pairs_dir")" "$@")
        dd_ms=$(copy dd "$(output_of "$pairs_dir")" "$@")
        b=0
        for register in $registers; do
            read -r r_ms r_rss r_cpu <"$work/last.$b"
            [ "$i" -gt 0 ] || : >"$work/pairs.$b"
            echo "$r_ms $r_rss $r_cpu $durable $dd_ms" >>"$work/pairs.$b"
            b=$((b + 1))
        done
        i=$((i + 1))
    done
    b=0
    for register in $registers; do
        awk '{ print $1 }' "$work/pairs.$b" >"$work/col"
        reg=$(spread "$work/col" 0)
        awk '{ print $1 / ($4 > 0 ? $4 : 1) }' "$work/pairs.$b" >"$work/col"
        to_durable=$(spread "$work/col")
        awk '{ print $1 / ($5 > 0 ? $5 : 1) }' "$work/pairs.$b" >"$work/col"
        to_dd=$(spread "$work/col")
        awk '{ print $3 }' "$work/pairs.$b" >"$work/col"
        cpu=$(spread "$work/col")
        peak=$(awk '$2 > m { m = $2 } END { printf "%.1f", m / 1024 }' "$work/pairs.$b")
        printf '  %-5s %-2s %-20s %-18s %-18s %-18s %s\n' "$pairs_label" "$b" "$reg" "$to_durable" \
            "$to_dd" "$cpu" "$peak"
        b=$((b + 1))
    done
}

table_head() {
    printf '  %-5s %-2s %-20s %-18s %-18s %-18s %s\n' procs "#" "registration ms" "/ durable copy" \
        "/ dd conv=fsync" "CPU-s" "peak MiB"
}

# processor_table DIR: the table of $pairs pairs on one processor, on two and
# on all, and the size of the output.
processor_table() {
    table_head
    if command -v taskset >/dev/null; then
        pairs "$pairs" 1 "$1" taskset -c "$cpu1"
        pairs "$pairs" 2 "$1" taskset -c "$cpu2"
    fi
    pairs "$pairs" all "$1"
    echo "  output $(wc -c <"$(output_of "$1")") bytes"
}

echo "== machine"
lscpu | awk -F': *' '/^Model name/ { m = $2 } /^CPU\(s\)/ { n = $2 } END { print m ", " n " processors" }'
echo "usable by this process: $(nproc)"
df -T "$scratch" | awk 'NR == 2 { print "file system " $2 " (" $1 ") for " d }' d="$scratch"

if [ "${BENCH_QUICK:-0}" != 1 ]; then
    echo
    echo "== number formatting, field splitter, calculation reader"
    "$bench" --benchmark_filter='^BM_(Split|ReadCalculation|PutFixed3|FormatRecords)' "$@"
fi

echo
echo "== 1,000,000 rows, one work material, six usable columns: $pairs alternating pairs"
echo "   median (lowest-highest) over the pairs; # is the build:"
b=0
for register in $registers; do
    echo "   $b: $register"
    b=$((b + 1))
done
make_input "$work/m" 1000000 1000000 6 1
processor_table "$work/m"

# The six columns above have the same factors, so five of them are copies of
# the first; here each has its own and every record is formatted.
echo
echo "== the same rows, each column with factors of its own: $pairs alternating pairs"
awk -F, 'NR == 1 { print; next } { printf "%s", $1
    for (c = 2; c <= NF; ++c) printf ",%.4f", $c * (1 + 0.125 * (c - 2)); print "" }' \
    "$work/m/calc.csv" >"$work/m/calc.own" && mv "$work/m/calc.own" "$work/m/calc.csv"
processor_table "$work/m"

# check_pairs DIR PREFIX...: $pairs rounds of a registration and a --check of
# the same input by each build; the ratio of each pair.
check_pairs() {
    check_dir=$1
    shift
    echo
    echo "== --check of the same rows against their registration, $* : $pairs alternating pairs"
    printf '  %-2s %-20s %-20s %s\n' "#" "registration ms" "--check ms" "--check / registration"
    i=0
    while [ "$i" -lt "$pairs" ]; do
        b=0
        for register in $registers; do
            real=$(register "$check_dir" "$@")
            rm -rf "$check_dir/NTBL/COND/STANDARD"
            sync
            check_start=$(now)
            "$@" "$register" --check "$check_dir/cut.csv" "$check_dir/calc.csv" "$check_dir/NTBL" >/dev/null ||
                exit 1
            check_ms=$(ms "$check_start" "$(now)")
            [ "$i" -gt 0 ] || : >"$work/check.$b"
            echo "$(field 1 "$real") $check_ms" >>"$work/check.$b"
            b=$((b + 1))
        done
        i=$((i + 1))
    done
    b=0
    for register in $registers; do
        awk '{ print $1 }' "$work/check.$b" >"$work/col"
        reg=$(spread "$work/col" 0)
        awk '{ print $2 }' "$work/check.$b" >"$work/col"
        chk=$(spread "$work/col" 0)
        awk '{ print $2 / ($1 > 0 ? $1 : 1) }' "$work/check.$b" >"$work/col"
        printf '  %-2s %-20s %-20s %s\n' "$b" "$reg" "$chk" "$(spread "$work/col")"
        b=$((b + 1))
    done
}
if command -v taskset >/dev/null; then check_pairs "$work/m" taskset -c "$cpu2"; fi
rm -rf "$work/m"

# The shortest rows: reading and parsing set the pace, and every record
# repeats the one before.
table_mb=${BENCH_TABLE_SHORT_MB:-300}
echo
echo "== $table_mb MB of the shortest rows (1,1,1) in one block, one usable column: $pairs alternating pairs"
make_input "$work/s" 1 1 1 1
{ printf 'TOOL_TYPE,ball\nWORK_MAT,M\n'; yes 1,1,1 | head -n $((table_mb * 1024 * 1024 / 6)); } >"$work/s/cut.csv"
processor_table "$work/s"
rm -rf "$work/s"

if [ "${BENCH_LARGE:-0}" = 1 ]; then
    echo
    echo "== 10,000,000 rows in one block, one work material, six usable columns: one pair"
    make_input "$work/l" 10000000 10000000 6 1
    table_head
    pairs 1 all "$work/l"
    echo "  output $(wc -c <"$(output_of "$work/l")") bytes"
    rm -rf "$work/l"

    short_mb=${BENCH_SHORT_MB:-1024}
    echo
    echo "== $short_mb MB of the shortest rows (1,1,1) in one block, one usable column: one pair"
    make_input "$work/t" 1 1 1 1
    short_rows=$((short_mb * 1024 * 1024 / 6))
    { printf 'TOOL_TYPE,ball\nWORK_MAT,M\n'; yes 1,1,1 | head -n "$short_rows"; } >"$work/t/cut.csv"
    table_head
    pairs 1 all "$work/t"
    echo "  input $(wc -c <"$work/t/cut.csv") bytes, output $(wc -c <"$(output_of "$work/t")") bytes"
    rm -rf "$work/t"
fi

# over DIR MODE: one registration over an existing condition file (a copy of
# DIR/old.csv put in place and synced first); MODE off, link, copy (an empty
# history), link-full, copy-full (a history at its limit of one version, so
# that keeping also removes the version before, as every registration does
# once the history is full) or base (the build $BENCH_OVER_BASE); prints
# milliseconds.
over() {
    over_dir=$1
    over_mode=$2
    over_out=$(output_of "$over_dir")
    over_bin=$register
    [ "$over_mode" != base ] || over_bin=$BENCH_OVER_BASE
    over_state="$work/state.$over_mode"
    case $over_mode in
    *-full) mkdir -p "$over_state" ;;
    *) rm -rf "$over_state" && mkdir -p "$over_state" ;;
    esac
    cp "$over_dir/old.csv" "$over_out"
    case $over_mode in copy*) chown nobody "$over_out" ;; esac
    sync
    over_versions=10
    case $over_mode in off) over_versions=0 ;; *-full) over_versions=1 ;; esac
    over_start=$(now)
    XDG_STATE_HOME=$over_state VORLIX_HISTORY_VERSIONS=$over_versions "$over_bin" --yes "$over_dir/cut.csv" \
        "$over_dir/calc.csv" "$over_dir/NTBL" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    over_end=$(now)
    case $over_mode in
    link* | copy*)
        grep -qx "kept=${over_mode%-full}" "$over_state"/vorlix/history/*/v-*/record ||
            { echo "bench/run.sh: the old file was not kept by $over_mode" >&2; exit 1; } ;;
    esac
    ms "$over_start" "$over_end"
}

if [ "${BENCH_OVER:-0}" = 1 ]; then
    over_modes="off link link-full"
    [ "$(id -u)" != 0 ] || over_modes="$over_modes copy copy-full"
    [ -z "${BENCH_OVER_BASE:-}" ] || over_modes="base $over_modes"
    over_modes=${BENCH_OVER_MODES:-$over_modes}
    echo
    echo "== 1,000,000 rows over an existing condition file: $pairs alternating rounds of $over_modes"
    echo "   median (lowest-highest) over the rounds; / off: against the history off in the same round"
    make_input "$work/o" 1000000 1000000 6 1
    register "$work/o" >/dev/null
    cp "$(output_of "$work/o")" "$work/o/old.csv"
    i=0
    while [ "$i" -lt "$pairs" ]; do
        for mode in $over_modes; do over "$work/o" "$mode" >"$work/over.$mode.last"; done
        durable=$(copy sync "$(output_of "$work/o")")
        off_ms=$(cat "$work/over.off.last")
        for mode in $over_modes; do
            [ "$i" -gt 0 ] || : >"$work/over.$mode"
            echo "$(cat "$work/over.$mode.last") $durable $off_ms" >>"$work/over.$mode"
        done
        i=$((i + 1))
    done
    printf '  %-9s %-20s %-18s %s\n' history "registration ms" "/ durable copy" "/ off"
    for mode in $over_modes; do
        awk '{ print $1 }' "$work/over.$mode" >"$work/col"
        reg=$(spread "$work/col" 0)
        awk '{ print $1 / ($2 > 0 ? $2 : 1) }' "$work/over.$mode" >"$work/col"
        to_durable=$(spread "$work/col")
        awk '{ print $1 / ($3 > 0 ? $3 : 1) }' "$work/over.$mode" >"$work/col"
        to_off=$(spread "$work/col")
        printf '  %-9s %-20s %-18s %s\n' "$mode" "$reg" "$to_durable" "$to_off"
    done
    echo "  output $(wc -c <"$(output_of "$work/o")") bytes"
    rm -rf "$work/o"
fi

if [ "${BENCH_QUICK:-0}" = 1 ]; then exit 0; fi
register=${registers##* }  # the growth figures are of the last build named

echo
echo "== growth with the work materials of a block: 10,000 rows, six usable columns"
printf '  %-9s %12s %9s %10s %9s\n' materials output ms "MB/s out" "peak KiB"
for materials in 1 10 100; do
    make_input "$work/w" 10000 10000 6 "$materials"
    settle
    r=$(register "$work/w")
    bytes=$(wc -c <"$(output_of "$work/w")")
    printf '  %-9s %12s %9s %10s %9s\n' "$materials" "$bytes" "$(field 1 "$r")" \
        "$(awk -v b="$bytes" -v t="$(field 1 "$r")" 'BEGIN { printf "%.0f", b / 1000 / (t > 0 ? t : 1) }')" "$(field 2 "$r")"
done

echo
echo "== many small blocks: 1,000,000 rows in blocks of 10, one work material, six usable columns"
make_input "$work/s" 1000000 10 6 1
settle
r=$(register "$work/s")
echo "  $(field 1 "$r") ms, peak $(field 2 "$r") KiB, output $(wc -c <"$(output_of "$work/s")") bytes"

echo
echo "== growth with the rows: one work material, six usable columns"
printf '  %-9s %12s %9s %10s %9s\n' rows output ms "MB/s out" "peak KiB"
for rows in 10000 100000 1000000 5000000; do
    make_input "$work/g" "$rows" "$rows" 6 1
    settle
    r=$(register "$work/g")
    bytes=$(wc -c <"$(output_of "$work/g")")
    printf '  %-9s %12s %9s %10s %9s\n' "$rows" "$bytes" "$(field 1 "$r")" \
        "$(awk -v b="$bytes" -v t="$(field 1 "$r")" 'BEGIN { printf "%.0f", b / 1000 / (t > 0 ? t : 1) }')" "$(field 2 "$r")"
done

if [ "${BENCH_INPROCESS:-0}" = 1 ]; then
    echo
    echo "== in process: registration of 1,000,000 cutting rows, one process per case"
    "$bench" --benchmark_list_tests --benchmark_filter='^BM_Register/' | while read -r name; do
        "$bench" --benchmark_filter="^$name\$" --benchmark_counters_tabular=true 2>/dev/null |
            sed -n '/^Benchmark/,$p'
    done
fi
