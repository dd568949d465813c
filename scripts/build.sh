#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds into build/ (or $VORLIX_BUILD_DIR). Extra CMake
# arguments come from $VORLIX_CMAKE_ARGS.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${VORLIX_BUILD_DIR:-build}
jobs=${VORLIX_JOBS:-$(nproc)}
# shellcheck disable=SC2086
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${VORLIX_BUILD_TYPE:-RelWithDebInfo} ${VORLIX_CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" -j "$jobs"
