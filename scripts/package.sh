#!/usr/bin/env bash
# Builds the Debian package velmora_<version>_<arch>.deb into the top of the
# source tree, with Debian's hardening flags, and prints its path.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
out="$top/build-package"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake -S "$top" -B "$out" -DCMAKE_BUILD_TYPE=None -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
        -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$out" -j"$(nproc)"
(cd "$out" && cpack -G DEB >/dev/null)
deb=$(ls "$out"/velmora_*.deb)
cp "$deb" "$top/"
echo "$top/$(basename "$deb")"
