#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every test of a preset (default "dev"; see scripts/build.sh),
# headless: no display needed.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-${VORLIX_PRESET:-dev}}
scripts/build.sh "$preset"
ctest --preset "$preset" -j "${VORLIX_JOBS:-$(nproc)}"
