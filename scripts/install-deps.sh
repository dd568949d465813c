#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages Vorlix builds, tests, packages and runs with.
# Needs root: run it with sudo, or let setup-and-run.sh do that for you.
# With --check it installs nothing and needs no root: it lists what is
# missing and exits 1 when anything is.
set -euo pipefail

check_only=0
case ${1:-} in
  --check) check_only=1 ;;
  "") ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

packages=(
  g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev
  qt6-base-dev qt6-translations-l10n libglib2.0-dev
  fonts-ipafont-gothic desktop-file-utils dpkg-dev lintian appstream
  xvfb xauth openbox x11-apps imagemagick
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi
if [ "$check_only" -eq 1 ]; then
  echo "install-deps: missing ${missing[*]}"
  echo "install-deps: to install them, run as root:"
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
