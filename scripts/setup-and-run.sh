#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One step from a fresh Debian 12 machine to a running Vorlix: installs the
# missing packages (through sudo when not root, and only when some are
# missing), builds, and starts the desktop program. Without a display it says
# so and registers the bundled example with the command-line program instead.
set -euo pipefail
cd "$(dirname "$0")/.."

cannot_install() {
  echo "setup-and-run: $1; run the apt-get command above as root, then this script again." >&2
  exit 1
}
if [ "$(id -u)" -eq 0 ]; then
  scripts/install-deps.sh
elif scripts/install-deps.sh --check; then
  :
elif command -v sudo >/dev/null; then
  echo "setup-and-run: installing them with sudo"
  sudo scripts/install-deps.sh || cannot_install "installing the missing packages with sudo failed"
else
  cannot_install "packages are missing, and this user is not root and has no sudo"
fi
scripts/build.sh

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/src/qt/vorlix ]; then
  echo "Starting vorlix. Example inputs: $PWD/examples/ball_s50c.csv, $PWD/examples/calc.csv;"
  echo "copy $PWD/examples/ntbl somewhere writable and choose the copy as the machining-technology folder."
  exec build/src/qt/vorlix "$@"
fi

echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): running the command-line example instead."
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorlix-example-XXXXXX")
cp -r examples/ntbl "$scratch/ntbl"
written=$(build/src/cli/vorlix-register --yes "$@" examples/ball_s50c.csv examples/calc.csv "$scratch/ntbl")
echo "Registered the example condition file: $written"
