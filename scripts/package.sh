#!/usr/bin/env bash
# Builds the Debian package velmora_<version>_<arch>.deb with all of Debian's
# hardening flags, and prints its path. Two builds of one commit give the same
# bytes: every time in the package is the commit's (SOURCE_DATE_EPOCH).
# Without an argument it builds in build-package/ and copies the package to
# the top of the source tree; with one, it builds from scratch in that
# folder, which must not exist yet or be empty, and leaves the package there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" --tests
out=$top/build-package
if [ $# -gt 0 ]; then
  out=$(realpath -m "$1")
  if [ -n "$(ls -A "$out" 2>/dev/null)" ]; then
    echo "package.sh: $out is not empty" >&2
    exit 1
  fi
fi

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if [ -e "$top/.git" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct)
  else
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$top/data/debian/changelog" -S Timestamp)
  fi
fi
export SOURCE_DATE_EPOCH
# bindnow (-z now) is not in the defaults.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Run from the top, so that the source path is mapped out of the binaries;
# the build folder's own path goes the same way.
flags() { (cd "$top" && dpkg-buildflags --get "$1"); }
CXXFLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS) -ffile-prefix-map=$out=build" \
LDFLAGS="$(flags LDFLAGS)" \
  cmake -S "$top" -B "$out" -DCMAKE_BUILD_TYPE=None -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
        -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$out" -j"$(nproc)"
(cd "$out" && cpack -G DEB >/dev/null)
deb=$(ls "$out"/velmora_*.deb)
if [ $# -eq 0 ]; then
  cp "$deb" "$top/"
  deb=$top/$(basename "$deb")
fi
echo "$deb"
