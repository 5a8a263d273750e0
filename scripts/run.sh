#!/usr/bin/env bash
# Installs what building and running need and is missing, builds the
# program alone (scripts/test.sh builds the tests), and starts velmora in
# the current directory, where it keeps tenant.conf and the tenant
# database; with --documents, in Velmora in the documents folder, as the
# desktop starts it. Arguments go to velmora.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
build=$top/build
# A build folder already made keeps its settings (the tests' included).
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "Configuring the build in $build"
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_TESTS=OFF >/dev/null
fi
echo "Building velmora"
cmake --build "$build" -j"$(nproc)" --target velmora
exec "$build/velmora" "$@"
