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

# Everything .ci/run calls. clang builds three times there (the clang, tsan
# and fuzz presets); its sanitizer and libFuzzer runtimes are a package of
# their own, which clang only recommends. llvm brings the symbolizer that
# makes those reports readable; man-db runs the manual pages' test; git and
# clang-format run the formatting check.
packages=(
  g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev
  clang libclang-rt-14-dev llvm clang-format git
  qt6-base-dev qt6-translations-l10n libglib2.0-dev libxcb1-dev libwayland-dev
  fonts-ipafont-gothic desktop-file-utils dpkg-dev lintian appstream man-db
  xvfb xauth openbox x11-apps imagemagick locales time acl
  nlohmann-json3-dev
  nettle-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A comma-decimal locale, so the test that the condition file ignores the
# user's locale has one to run under.
locale_missing=0
locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' || locale_missing=1

if [ ${#missing[@]} -eq 0 ] && [ "$locale_missing" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi
if [ "$check_only" -eq 1 ]; then
  echo "install-deps: to install what is missing, run as root:"
  if [ ${#missing[@]} -gt 0 ]; then
    echo "install-deps: missing ${missing[*]}"
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
  fi
  if [ "$locale_missing" -eq 1 ]; then
    echo "install-deps: missing the de_DE.UTF-8 locale (for the tests)"
    echo "  sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen && locale-gen"
  fi
  exit 1
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ "$locale_missing" -eq 1 ]; then
  echo "install-deps: generating the de_DE.UTF-8 locale"
  sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen >/dev/null
fi
