#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the README's screenshots of the desktop program, in Japanese and in
# English, from a private X server (Xvfb) with a small window manager.
# Usage: scripts/screenshots.sh [build folder] [output folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-${VORLIX_BUILD_DIR:-build}}
out_dir=${2:-docs/screenshots}
program="$build_dir/src/qt/vorlix"
[ -x "$program" ] || { echo "screenshots: $program is not built (scripts/build.sh)" >&2; exit 1; }
for tool in Xvfb import convert; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
mkdir -p "$out_dir"

display=
for n in $(seq 90 120); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "screenshots: no free X display number" >&2; exit 1; }

runtime=$(mktemp -d)
chmod 700 "$runtime"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1000x300x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display XDG_RUNTIME_DIR=$runtime
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  pids+=($!)
fi
sleep 1

shoot() {  # language option, output file
  "$program" "$1" >/dev/null 2>&1 &
  local pid=$!
  sleep 2
  import -window root "$runtime/root.png"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # The root window is black around the dialog: cut it down to the window and its frame.
  convert "$runtime/root.png" -trim +repage "$2"
  echo "screenshots: $2"
}
shoot -L:JPN "$out_dir/vorlix-ja.png"
shoot -L:ENG "$out_dir/vorlix-en.png"
