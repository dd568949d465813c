#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang into build-fuzz and runs each for a fixed
# time, all at once, one process per target, from the checked-in corpus
# (fuzz/corpus/<target>); the corpus grows in build-fuzz/corpus/<target> and
# findings land in build-fuzz/artifacts/<target>/. Quiet: one line per target,
# the build's and a finding's log only on failure. Exits non-zero on any
# finding (crash, sanitizer report, mismatch, leak, timeout, memory limit).
#   FUZZ_SECONDS  seconds per target (60)
#   FUZZ_TIMEOUT  seconds one input may take before it counts as a finding (10)
# Names of targets as arguments run only those. CI: FUZZ_SECONDS=30 fuzz/run.sh
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
seconds=${FUZZ_SECONDS:-60}
timeout=${FUZZ_TIMEOUT:-10}
targets=${*:-fuzz_field_splitter fuzz_readers fuzz_condition_writer}
mkdir -p "$build/logs"

build_targets() {
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIX_FUZZ=ON \
          -DVORLIX_SANITIZE=fuzzer-no-link,address,undefined \
          -DVORLIX_DESKTOP=OFF -DVORLIX_TESTS=OFF -DVORLIX_WERROR=ON || return
    # shellcheck disable=SC2086
    cmake --build "$build" --target $targets
}
if ! build_targets >"$build/logs/build.log" 2>&1; then
    tail -n 40 "$build/logs/build.log"
    echo "fuzz targets: build failed; see $build/logs/build.log"
    exit 2
fi

pids=
for t in $targets; do
    mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
    rm -f "$build/artifacts/$t"/*
    set -- -max_total_time="$seconds" -timeout="$timeout" -max_len=4096 -print_final_stats=1 \
           -artifact_prefix="$build/artifacts/$t/"
    [ -f "$root/fuzz/lines.dict" ] && [ "$t" != fuzz_condition_writer ] &&
        set -- "$@" -dict="$root/fuzz/lines.dict"
    seeds=
    [ -d "$root/fuzz/corpus/$t" ] && seeds="$root/fuzz/corpus/$t"
    # shellcheck disable=SC2086
    "$build/fuzz/$t" "$@" "$build/corpus/$t" $seeds >"$build/logs/$t.log" 2>&1 &
    pids="$pids $!"
done

failed=0
# shellcheck disable=SC2086
set -- $pids
for t in $targets; do
    status=0
    wait "$1" || status=$?
    shift
    log="$build/logs/$t.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: //p' "$log")
    found=$(find "$build/artifacts/$t" -type f -printf '%f\n' | head -n 1)
    if [ "$status" -ne 0 ] || [ -n "$found" ] || grep -q '^SUMMARY\|^==[0-9]*== ERROR' "$log"; then
        failed=1
        echo "$t: FINDING (exit $status) after ${runs:-?} executions; input $build/artifacts/$t/$found"
        grep -m 5 -E '^(mismatch|SUMMARY|==[0-9]+== ERROR|ALARM)' "$log" || tail -n 20 "$log"
    else
        echo "$t: ${runs:-?} executions in ${seconds}s, nothing found"
    fi
done
exit $failed
