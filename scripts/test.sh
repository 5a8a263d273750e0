#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the fuzz targets for
# a bounded time, the whole suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then the whole suite as shipped; as root, that
# suite once more as an ordinary user, as Debian builds it. The windows are
# tested on a virtual display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$top/scripts/install-deps.sh" --tests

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
"$top/scripts/build.sh" -DVELMORA_BUILD_TESTS=ON -DVELMORA_BUILD_BENCHMARKS=ON
suite "$top/build"

if [ "$(id -u)" -eq 0 ]; then
  echo "== the suite as an ordinary user"
  # Its own copy of the sources, build folder and home, owned by that user:
  # files that root makes owner-only stay out of its reach, as on a
  # developer's machine, and a checkout under root's home is no obstacle.
  user=65534
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  source_copy="$home/velmora"
  mine="$home/build"
  mkdir -p "$source_copy" "$mine"
  tar -C "$top" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$source_copy" -xf -
  chown -R "$user:$user" "$home"
  chmod 755 "$home"
  # The copy is no git checkout: the package's time comes from here.
  epoch=${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct 2>/dev/null || true)}
  as_user() {
    setpriv --reuid=$user --regid=$user --clear-groups \
      env HOME="$home" ${epoch:+SOURCE_DATE_EPOCH=$epoch} "$@"
  }
  as_user cmake -S "$source_copy" -B "$mine" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_TESTS=ON >/dev/null
  as_user cmake --build "$mine" -j"$jobs"
  as_user bash -c "$(declare -f suite); jobs=$jobs; suite '$mine'"
fi
