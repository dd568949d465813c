#!/bin/sh
# SPDX-License-Identifier: MIT
# Registers the same inputs with two builds of vorlix-register and compares
# every byte they leave in the machining-technology folder, and their exit
# codes and messages (reading notes, lines with ": warning: ", aside; a
# --check of each pair afterwards, its notes included, compared too): the
# examples, the fuzz corpus and the generated shapes
# (one work material, 100 materials, a million one-row blocks, one line of a
# million materials, runs of rows that repeat a diameter or a feed rate), each
# against each calculation file.
#   bench/same_bytes.sh OLD_REGISTER NEW_REGISTER
# Generated files go below BENCH_DIR (default build-bench/scratch) and are
# removed afterwards. Needs vorlix-bench-input (the bench preset).
set -eu

if [ $# -ne 2 ]; then
    echo "usage: $0 OLD_REGISTER NEW_REGISTER" >&2
    exit 2
fi
old=$1
new=$2
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
input="$build/bench/vorlix-bench-input"
if [ ! -x "$input" ]; then
    echo "$0: $input is missing: scripts/build.sh bench" >&2
    exit 1
fi
scratch=${BENCH_DIR:-$build/scratch}
mkdir -p "$scratch"
work=$(mktemp -d "$scratch/bytes-XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/cut" "$work/calc"
cp "$root/examples/ball_s50c.csv" "$root"/fuzz/corpus/fuzz_readers/cutting.csv "$root"/fuzz/corpus/fuzz_readers/overflow.csv "$work/cut/"
cp "$root/examples/calc.csv" "$work/calc/examples.csv"
cp "$root/fuzz/corpus/fuzz_readers/calculation.csv" "$work/calc/corpus.csv"
gen() { # NAME ROWS ROWS_PER_BLOCK MATERIALS
    "$input" "$work/g" "$2" "$3" 6 "$4" >/dev/null
    mv "$work/g/cut.csv" "$work/cut/$1.csv"
    rm -rf "$work/g"
}
gen one-material 100000 100000 1
gen hundred-materials 10000 10000 100
gen one-row-blocks 1000000 1 1
"$input" "$work/g" 1 1 6 >/dev/null
mv "$work/g/calc.csv" "$work/calc/generated.csv"
rm -rf "$work/g"
# Every column with factors of its own: nothing copied between columns.
awk -F, 'NR == 1 { print; next } { printf "%s", $1
    for (c = 2; c <= NF; ++c) printf ",%.4f", $c * (1 + 0.125 * (c - 2)); print "" }' \
    "$work/calc/generated.csv" >"$work/calc/own-factors.csv"
# The shortest rows, and plain rows beside the shapes the reader takes
# without its general rules: leading zeros, thousands groups, long digits, CRs.
{ printf 'TOOL_TYPE,ball\nWORK_MAT,M\n'; yes 1,1,1 | head -n 300000; } >"$work/cut/short-rows.csv"
awk 'BEGIN { printf "TOOL_TYPE,ball\r\nWORK_MAT,A\r\n"
             split("1,2,3|1.5,800,300|0.5,0,0.25|012,1,2|1,012,2|1,2,012|1,2,000|1,2,030|1.,2,3|1,2,3.|" \
                   ".5,2,3|1,2.5,3|1,2,3,4|123456789012345,1,2|1234567890123456,1,2|1.23456789012345,1,2|" \
                   "1,123456789,2|1,1234567890,2|4.0,10,000,1,200|1,2 ,3|+1,2,3|1e1,2,3|0,0,0", s, "|")
             for (i = 0; i < 3000; i++) printf "%s%s", s[i % 23 + 1], (i % 2) ? "\r\n" : "\n" }' \
    >"$work/cut/plain-shapes.csv"
# One work-material line of a million names, then a few rows.
awk 'BEGIN { printf "TOOL_TYPE,ball\nWORK_MAT"; for (i = 0; i < 1000000; i++) printf ",M%d", i;
             printf "\n1.5,800,300.5\n12.25,30000,1000\n0.0005,1,0.0015\n" }' >"$work/cut/million-materials.csv"

# Several speeds and feeds per diameter, as exported tables list them, and
# rows that repeat the feed of the row before, between rows the reader
# leaves out (a feed of -0).
awk 'BEGIN { printf "TOOL_TYPE,ball\nWORK_MAT,A,B\n"
             for (i = 0; i < 100000; i++)
                 printf "%d.%d,%d,%s\n", 1 + int(i / 50) % 20, int(i / 5) % 10, 800 + i % 7 * 100,
                        (i % 3 == 0) ? "-0" : 50 + int(i / 2) % 9 ".5" }' >"$work/cut/repeated-operands.csv"

failed=0
for calc in "$work"/calc/*.csv; do
    for cut in "$work"/cut/*.csv; do
        for side in old new; do
            rm -rf "${work:?}/$side"
            mkdir -p "$work/$side/NTBL/COND"
            if [ "$side" = old ]; then bin=$old; else bin=$new; fi
            set +e
            "$bin" -q --yes "$cut" "$calc" "$work/$side/NTBL" >"$work/$side/out" 2>"$work/$side/err"
            echo "exit $?" >>"$work/$side/out"
            # What a dry run over the written file says it would write, notes included.
            "$bin" --check --yes "$cut" "$calc" "$work/$side/NTBL" >>"$work/$side/out" 2>>"$work/$side/out"
            echo "exit $?" >>"$work/$side/out"
            set -e
            # Reading notes are new words, not a change of what is written or said.
            grep -v ': warning: ' "$work/$side/err" | sed "s|$work/$side|W|g" - "$work/$side/out" >"$work/$side/said" || true
        done
        what="$(basename "$cut") with $(basename "$calc")"
        if diff -r "$work/old/NTBL" "$work/new/NTBL" >/dev/null && cmp -s "$work/old/said" "$work/new/said"; then
            notes=$(grep -c ': warning: ' "$work/new/err" || true)
            echo "same      $what ($(du -sb "$work/new/NTBL" | cut -f1) bytes, $(tail -1 "$work/new/out"), $notes note lines)"
        else
            echo "DIFFERENT $what"
            failed=1
        fi
    done
done
exit "$failed"
