#!/usr/bin/env bash
# Builds and runs the benchmarks on a virtual display; extra arguments go to
# Google Benchmark (for example --benchmark_filter=Store).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" -DVELMORA_BUILD_BENCHMARKS=ON >/dev/null
display=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp")
echo "== without the accessibility bus"
"${display[@]}" "$top/build/bench/velmora_bench" "$@"
echo "== with the accessibility bus, as on a GNOME desktop"
"${display[@]}" dbus-run-session -- env VELMORA_BENCH_A11Y=1 "$top/build/bench/velmora_bench" "$@"
echo "== the month's invoices as one PDF, against cairo alone (no display)"
"$top/build/bench/velmora_invoice_bench"
