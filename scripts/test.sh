#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the fuzz targets for
# a bounded time, the whole suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then the whole suite as shipped. The windows
# are tested on a virtual display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$top/scripts/install-deps.sh"

suite() {  # build directory
  (cd "$1" && xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
     ctest --output-on-failure -j"$jobs")
}

echo "== fuzzing"
CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -DVELMORA_FUZZ=ON -DFUZZ_SECONDS=20 >/dev/null
cmake --build "$top/build-fuzz" -j"$jobs" \
  --target fuzz_return_value fuzz_string_replace fuzz_row_handler
(cd "$top/build-fuzz" && ctest --output-on-failure -j3)

echo "== address and undefined-behaviour sanitizers"
cmake -S "$top" -B "$top/build-asan" -DVELMORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build-asan" -j"$jobs"
suite "$top/build-asan"

echo "== the suite"
# The benchmarks are compiled, so that they cannot rot unseen; scripts/bench.sh runs them.
"$top/scripts/build.sh" -DVELMORA_BUILD_BENCHMARKS=ON
suite "$top/build"
