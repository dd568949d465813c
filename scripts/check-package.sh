#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package in a configured build folder and checks it the
# way a distribution would: its contents, lintian (any error or warning
# fails), the AppStream metainfo and the desktop entry.
# Usage: scripts/check-package.sh [build folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-${VORLIX_BUILD_DIR:-build}}

fail() { echo "check-package: $*" >&2; exit 1; }

[ -f "$build_dir/CMakeCache.txt" ] || fail "$build_dir is not a configured build folder (scripts/build.sh)"
for tool in cpack dpkg-deb lintian appstreamcli desktop-file-validate; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh)"
done
# The hardening flags apply to release-like builds only; a package of any other is not one to ship.
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
case $build_type in
  Release | RelWithDebInfo | MinSizeRel) ;;
  *) fail "$build_dir is a '${build_type:-no type}' build; configure it as RelWithDebInfo or Release" ;;
esac

rm -f "$build_dir"/vorlix_*.deb
log=$(cd "$build_dir" && cpack -G DEB 2>&1) || { printf '%s\n' "$log" >&2; fail "cpack failed"; }
debs=("$build_dir"/vorlix_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no package in $build_dir"
deb=${debs[0]}
echo "check-package: $deb"

desktop=usr/share/applications/io.github.vorlix.vorlix.desktop
metainfo=usr/share/metainfo/io.github.vorlix.vorlix.metainfo.xml
contents=$(dpkg-deb -c "$deb")
missing=0
for f in usr/bin/vorlix usr/bin/vorlix-register "$desktop" "$metainfo" \
         usr/share/icons/hicolor/{32x32,48x48,64x64,128x128,256x256}/apps/vorlix.png \
         usr/share/icons/hicolor/scalable/apps/vorlix.svg \
         usr/share/man/man1/vorlix.1.gz usr/share/man/man1/vorlix-register.1.gz \
         usr/share/man/ja/man1/vorlix.1.gz usr/share/man/ja/man1/vorlix-register.1.gz \
         usr/share/doc/vorlix/copyright usr/share/doc/vorlix/changelog.Debian.gz; do
  grep -q " \./$f\$" <<<"$contents" || { echo "check-package: the package lacks $f" >&2; missing=1; }
done
[ "$missing" -eq 0 ] || exit 1

lintian_args=("--fail-on=error,warning")
[ "$(id -u)" -eq 0 ] && lintian_args+=(--allow-root)
echo "check-package: lintian ${lintian_args[*]}"
lintian "${lintian_args[@]}" "$deb" || fail "lintian reported errors or warnings"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
grep -qx 'Exec=vorlix -L:JPN' "$root/$desktop" || fail "the desktop entry does not start 'vorlix -L:JPN'"
desktop-file-validate "$root/$desktop" || fail "desktop-file-validate rejected $desktop"
appstreamcli validate --no-net "$root/$metainfo" || fail "appstreamcli rejected $metainfo"
# The tree check also finds the desktop entry the metainfo names.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli rejected the installed tree"
echo "check-package: $deb passed"
