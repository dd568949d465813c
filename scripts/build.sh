#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds with a preset of CMakePresets.json: the first argument,
# else $VORLIX_PRESET, else "dev" (into build/). Extra CMake arguments come
# from $VORLIX_CMAKE_ARGS; $VORLIX_JOBS caps the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-${VORLIX_PRESET:-dev}}
jobs=${VORLIX_JOBS:-$(nproc)}
# shellcheck disable=SC2086
cmake --preset "$preset" ${VORLIX_CMAKE_ARGS:-} >/dev/null
cmake --build --preset "$preset" -j "$jobs"
