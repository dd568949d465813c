#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang into build-fuzz and runs each for a
# bounded time, all at once, one process per target. The corpus grows in
# build-fuzz/corpus/<target>, seeded from fuzz/corpus/<target>; findings land
# in build-fuzz/artifacts/<target>/. Seconds per target: FUZZ_SECONDS (60).
# Names of targets as arguments run only those.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
seconds=${FUZZ_SECONDS:-60}
targets=${*:-fuzz_field_splitter fuzz_readers fuzz_condition_writer}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIX_FUZZ=ON \
      -DVORLIX_SANITIZE=fuzzer-no-link,address,undefined \
      -DVORLIX_DESKTOP=OFF -DVORLIX_TESTS=OFF -DVORLIX_WERROR=ON >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" --target $targets

for t in $targets; do
    mkdir -p "$build/corpus/$t" "$build/artifacts/$t" "$build/logs"
    set -- -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
           -artifact_prefix="$build/artifacts/$t/"
    [ -f "$root/fuzz/lines.dict" ] && [ "$t" != fuzz_condition_writer ] &&
        set -- "$@" -dict="$root/fuzz/lines.dict"
    seeds=
    [ -d "$root/fuzz/corpus/$t" ] && seeds="$root/fuzz/corpus/$t"
    echo "running $t for ${seconds}s"
    # shellcheck disable=SC2086
    "$build/fuzz/$t" "$@" "$build/corpus/$t" $seeds >"$build/logs/$t.log" 2>&1 &
done
failed=0
wait || true

echo
for t in $targets; do
    log="$build/logs/$t.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: //p' "$log")
    if grep -q '^SUMMARY\|^==[0-9]*== ERROR' "$log"; then
        failed=1
        echo "$t: FINDING after ${runs:-?} executions; see $log and $build/artifacts/$t/"
        grep -m1 -E '^(mismatch|SUMMARY)' "$log" || true
    else
        echo "$t: ${runs:-?} executions, nothing found"
    fi
done
exit $failed
