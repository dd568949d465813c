#!/bin/sh
# SPDX-License-Identifier: MIT
# What keeping the replaced file costs when it is kept by a copy or a clone:
# registrations of 1,000,000 rows (731.5 MB out) over the file the one
# before wrote, owned by another user (so it is never linked), on each file
# system of BENCH_FS (default "xfs btrfs ext4"), each on a loop image of its
# own (BENCH_IMAGE_GB, 4 GiB, written in full, made and removed here; needs root, mkfs.xfs
# and mkfs.btrfs).
# Each round times, on BENCH_CPU2 (0,1), for every build of BENCH_REGISTER
# (in an order that turns by one each round):
# the registration with the history off (VORLIX_HISTORY_VERSIONS=0), into an
# empty history, and into a history of one version (so each keeping also
# removes the one before, as once a history is full), then `cp
# --reflink=never` of the old file and a sync. Per build and file system: the
# medians and spreads (lowest-highest) of the rounds, and what keeping added
# to the registration with the history off in the same round, in ms and as a
# share. BENCH_ROUNDS (7) rounds follow one that is not counted; each timed
# command follows BENCH_SETTLE (2) seconds of rest, so that one run's freeing
# of a large file (XFS does it in the background) is not timed in the next.
# Everything is below BENCH_DIR (default build-bench/scratch).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
rounds=${BENCH_ROUNDS:-7}
cpu2=${BENCH_CPU2:-0,1}
scratch=${BENCH_DIR:-$build/scratch}
filesystems=${BENCH_FS:-xfs btrfs ext4}

if [ "$(id -u)" != 0 ]; then
    echo "bench/keep.sh: run as root (loop images, a file of another user)" >&2
    exit 1
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLIX_BENCH=ON \
      -DVORLIX_DESKTOP=OFF -DVORLIX_TESTS=OFF -DVORLIX_WERROR=ON >/dev/null
cmake --build "$build" --target vorlix-bench-input vorlix-register >/dev/null
registers=${BENCH_REGISTER:-$build/src/cli/vorlix-register}

mkdir -p "$scratch"
work=$(mktemp -d "$scratch/keep-XXXXXX")
mnt="$work/mnt"
mkdir -p "$mnt"
cleanup() {
    umount "$mnt" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

now() { date +%s%N; }
spread() {
    sort -n "$1" | awk '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.0f (%.0f-%.0f)", m, v[1], v[NR] }'
}
share() {
    sort -n "$1" | awk '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%+.1f %% (%+.1f-%+.1f)", 100 * m, 100 * v[1], 100 * v[NR] }'
}

settle() {
    sync
    sleep "${BENCH_SETTLE:-2}"
}

# run BUILD VERSIONS: one registration over the file in place, owned by
# nobody and synced first; prints milliseconds.
run() {
    out="$mnt/m/NTBL/COND/STANDARD/ball/cut.csv"
    chown nobody "$out"
    settle
    start=$(now)
    XDG_STATE_HOME="$mnt/state" VORLIX_HISTORY_VERSIONS=$2 taskset -c "$cpu2" \
        "$1" --yes "$mnt/m/cut.csv" "$mnt/m/calc.csv" "$mnt/m/NTBL" >/dev/null 2>"$work/err" ||
        { cat "$work/err" >&2; exit 1; }
    echo $((($(now) - start) / 1000000))
}

# note KIND MS: a kept registration's time and what it added to $off.
note() {
    echo "$2" >>"$work/$1.$fs.$b"
    echo "$off $2" | awk '{ print $2 - $1 }' >>"$work/added-$1.$fs.$b"
    echo "$off $2" | awk '{ print ($2 - $1) / ($1 > 0 ? $1 : 1) }' >>"$work/share-$1.$fs.$b"
}

echo "== keeping a replaced file of another user: $rounds rounds on processors $cpu2"
count=0
for register in $registers; do
    echo "   $count: $register"
    count=$((count + 1))
done
for fs in $filesystems; do
    # Written in full and never discarded: a sparse image makes each first
    # write to a region of it slow, whichever run makes it. ext4's tables are
    # written at once too: left to the kernel's thread, their writing went on
    # under the first rounds and made their keeps up to three times as slow.
    rm -f "$work/image"
    dd if=/dev/zero of="$work/image" bs=1M count=$((${BENCH_IMAGE_GB:-4} * 1024)) conv=fsync status=none
    case $fs in
    xfs) mkfs.xfs -q -K -m reflink=1 "$work/image" ;;
    btrfs) mkfs.btrfs -q -K "$work/image" >/dev/null ;;
    ext4) mkfs.ext4 -q -F -E nodiscard,lazy_itable_init=0,lazy_journal_init=0 "$work/image" ;;
    *) "mkfs.$fs" "$work/image" ;;
    esac
    mount -o loop "$work/image" "$mnt"
    "$build/bench/vorlix-bench-input" "$mnt/m" 1000000 1000000 6 1 >/dev/null
    XDG_STATE_HOME="$mnt/state" "$build/src/cli/vorlix-register" --yes "$mnt/m/cut.csv" "$mnt/m/calc.csv" \
        "$mnt/m/NTBL" >/dev/null 2>&1
    old="$mnt/m/NTBL/COND/STANDARD/ball/cut.csv"
    # The jobs of a round: each build with each history; every round starts
    # one job later, so that no job always follows the same one.
    jobs=""
    b=0
    while [ "$b" -lt "$count" ]; do
        jobs="$jobs $b:off $b:empty $b:full"
        b=$((b + 1))
    done
    njobs=$((count * 3))
    i=0
    while [ "$i" -le "$rounds" ]; do
        k=0
        while [ "$k" -lt "$njobs" ]; do
            job=$(echo "$jobs" | awk -v n=$(((i + k) % njobs + 1)) '{ print $n }')
            b=${job%%:*}
            kind=${job#*:}
            register=$(echo "$registers" | awk -v n=$((b + 1)) '{ print $n }')
            case $kind in
            off) ms=$(run "$register" 0) ;;
            empty)
                rm -rf "$mnt/state/vorlix/history"
                ms=$(run "$register" 1)
                ;;
            full) ms=$(run "$register" 1) ;;
            esac
            [ "$kind" = off ] || grep -qx "kept=copy" "$mnt/state"/vorlix/history/*/v-*/record ||
                { echo "bench/keep.sh: the old file was not kept by a copy" >&2; exit 1; }
            echo "$ms" >"$work/last.$kind.$b"
            k=$((k + 1))
        done
        if [ "$i" -gt 0 ]; then
            for b in $(seq 0 $((count - 1))); do
                off=$(cat "$work/last.off.$b")
                echo "$off" >>"$work/off.$fs.$b"
                note empty "$(cat "$work/last.empty.$b")"
                note full "$(cat "$work/last.full.$b")"
            done
        fi
        rm -f "$mnt/cp"
        settle
        start=$(now)
        cp --reflink=never "$old" "$mnt/cp"
        sync "$mnt/cp"
        [ "$i" -eq 0 ] || echo $((($(now) - start) / 1000000)) >>"$work/cp.$fs"
        rm -f "$mnt/cp"
        i=$((i + 1))
    done
    echo
    echo "-- $fs ($(wc -c <"$old") bytes old file); cp --reflink=never + sync: $(spread "$work/cp.$fs") ms"
    printf '  %-2s %-7s %-18s %-18s %-18s %s\n' "#" history "off ms" "kept ms" "added ms" "added / off"
    b=0
    for register in $registers; do
        for kind in empty full; do
            printf '  %-2s %-7s %-18s %-18s %-18s %s\n' "$b" "$kind" "$(spread "$work/off.$fs.$b")" \
                "$(spread "$work/$kind.$fs.$b")" "$(spread "$work/added-$kind.$fs.$b")" \
                "$(share "$work/share-$kind.$fs.$b")"
        done
        b=$((b + 1))
    done
    umount "$mnt"
done
