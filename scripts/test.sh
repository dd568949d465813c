#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs every test (headless; no display needed).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
build_dir=${VORLIX_BUILD_DIR:-build}
ctest --test-dir "$build_dir" --output-on-failure -j "${VORLIX_JOBS:-$(nproc)}"
